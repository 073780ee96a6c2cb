// A line and the link it goes with, shared: on a phone through the system's
// own share, elsewhere (or where it is refused) through the clipboard; what
// became of it told in `said`.
export function offerShare(button, said, current) {
  button.addEventListener('click', async () => {
    const shared = current();
    if (!shared) return;
    const coarse = window.matchMedia('(pointer: coarse)').matches;
    if (coarse && navigator.share) {
      try {
        await navigator.share({ title: 'ミルタフ', text: shared.text, url: shared.url });
        said.textContent = 'シェアしました。';
        return;
      } catch (error) {
        if (error.name === 'AbortError') return;  // the player closed the sheet
      }
    }
    try {
      await navigator.clipboard.writeText(`${shared.text} ${shared.url}`);
      said.textContent = 'コピーしました。貼り付けてシェアしてください。';
    } catch {
      said.textContent = `コピーできませんでした。次の文をシェアしてください: ${shared.text} ${shared.url}`;
    }
  });
}
