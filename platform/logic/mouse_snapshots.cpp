#include "platform/logic/mouse_snapshots.h"

namespace {

int LastQueuedButtons(const MouseSnapshots& mouse) {
    return mouse.pendingCount > 0 ? mouse.pending[mouse.pendingCount - 1].buttons
                                  : mouse.seenButtons;
}

void PopOldest(MouseSnapshots& mouse) {
    for (int i = 1; i < mouse.pendingCount; ++i)
        mouse.pending[i - 1] = mouse.pending[i];
    mouse.pendingCount -= 1;
}

}  // namespace

void NoteMouseMotion(MouseSnapshots& mouse, int x, int y) {
    mouse.liveX = x;
    mouse.liveY = y;
}

void NoteMouseButton(MouseSnapshots& mouse, int button, bool down, int x, int y, bool touch) {
    mouse.liveX = x;
    mouse.liveY = y;
    int before = LastQueuedButtons(mouse);
    int after = down ? (before | button) : (before & ~button);
    if (after == before)
        return;  // a repeat of the state already queued (events lost by the window system)
    if (mouse.pendingCount == kMaxPendingChanges) {
        // Taken in unseen: the hand is far ahead of the frames.
        mouse.seenButtons = mouse.pending[0].buttons;
        PopOldest(mouse);
        mouse.dropped += 1;
    }
    mouse.pending[mouse.pendingCount++] = MouseChange{after, x, y, touch};
}

MouseSnapshot TakeMouseSnapshot(MouseSnapshots& mouse) {
    MouseSnapshot snapshot;
    int changed = 0;  // the buttons this frame has already seen change
    bool pressSeen = false;
    while (mouse.pendingCount > 0) {
        const MouseChange& next = mouse.pending[0];
        int change = next.buttons ^ mouse.seenButtons;
        if ((change & changed) != 0)
            break;  // that button's next change belongs to a later frame
        changed |= change;
        if ((next.buttons & change) != 0) {
            // A press: the frame sees the pointer where the button went down.
            pressSeen = true;
            snapshot.x = next.x;
            snapshot.y = next.y;
            mouse.seenTouch = next.touch;
        }
        mouse.seenButtons = next.buttons;
        PopOldest(mouse);
    }
    snapshot.buttons = mouse.seenButtons;
    snapshot.touch = mouse.seenButtons != 0 && mouse.seenTouch;
    if (pressSeen) {
        snapshot.positionFresh = false;
    } else if (mouse.pendingCount > 0) {
        // The hand's next change is still to be shown: where it was then.
        snapshot.x = mouse.pending[0].x;
        snapshot.y = mouse.pending[0].y;
        snapshot.positionFresh = false;
    } else {
        snapshot.x = mouse.liveX;
        snapshot.y = mouse.liveY;
    }
    return snapshot;
}
