// The game's page of charts (the player's progress), sent by the game at the
// start and after every game, shown in the panel below the world rankings.
const frame = document.getElementById('progress-page');

export function showCharts(page) {
  frame.srcdoc = page;
  frame.hidden = false;
}
