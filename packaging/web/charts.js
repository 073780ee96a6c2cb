// The game's page of charts (the player's progress), sent by the game at the
// start and after every game, shown in the panel below the world rankings.
// The first one waits for the game's first picture: a frame's document
// parsed and laid out would stand between the start and the title.
const frame = document.getElementById('progress-page');
let waiting = null;
let pictureShown = performance.getEntriesByName('mirutafu-first-picture').length > 0;

if (!pictureShown) {
  new PerformanceObserver((entries, observer) => {
    if (!entries.getEntriesByName('mirutafu-first-picture').length) return;
    observer.disconnect();
    pictureShown = true;
    if (waiting !== null) setTimeout(() => show(waiting), 0);
  }).observe({ type: 'mark' });
}

function show(page) {
  waiting = null;
  frame.srcdoc = page;
  frame.hidden = false;
}

export function showCharts(page) {
  if (pictureShown) show(page);
  else waiting = page;
}
