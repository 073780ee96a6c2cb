// What the page beside the game (the browser's) asks the game instead of
// knowing it twice: the server's reasons in Japanese, and the games sent to
// the world rankings as the game noted them.
#pragma once

// Registers the answers with the system (system_page.h); elsewhere a no-op.
void AnswerThePagesQuestions();
