// What the page says to the player, in Japanese: the game's own lines
// (written in English for the desktop's terminals) told here with their
// reasons as given, the box of messages over the field, and the troubles of
// the network in the player's words, with what to do.

const message = document.getElementById('message');
const statusText = document.getElementById('status');

export function showMessage(text) {
  message.textContent = (message.textContent ? message.textContent + '\n' : '') + text;
  message.style.display = 'block';
  statusText.style.display = 'none';
}

export const messageShown = () => message.textContent !== '';

const kVerbs = { read: '読めません', save: '保存できません' };
const kTranslations = [
  [/^cannot start: the game is already open in another tab or window$/,
   () => '始められません: ミルタフはほかのタブかウィンドウですでに開いています。そちらで遊ぶか、そちらを閉じてから読み込み直してください。'],
  [/^cannot start: the browser's storage cannot be opened: (.*)$/,
   why => `始められません: ブラウザーの保存領域 (IndexedDB) を開けません。プライベートブラウズや保存の制限が原因のことがあります: ${why}`],
  [/^cannot start: the browser's storage: (.*)$/,
   why => `始められません: ブラウザーの保存領域に書き込めません: ${why}`],
  [/^cannot start: cannot make (\S+): (.*)$/, (file, why) => `始められません: ${file} を作れません: ${why}`],
  [/^cannot start: (.*)$/, why => `始められません: ${why}`],
  [/^cannot (read|save) score file (\S+): (.*)$/,
   (what, file, why) => `スコアの表 ${file} を${kVerbs[what]}: ${why}`],
  [/^the game was added to (\S+), but may not be on the disk yet: (.*)$/,
   (file, why) => `ゲームは ${file} に書きましたが、保存が確かではありません: ${why}`],
  [/^the game was not added to the history: (\S+): (.*)$/,
   (file, why) => `ゲームを履歴 ${file} に書けませんでした: ${why}`],
  [/^the game's replay was not kept: the run has lasted over six hours$/,
   () => 'リプレイは残せませんでした: 6 時間を超える記録です'],
  [/^the game's replay was not kept: (\S+): (.*)$/,
   (file, why) => `リプレイ ${file} を残せませんでした: ${why}`],
  [/^the last game, cut short by a crash, was completed from (\S+)$/,
   file => `途中で止まった前回のゲームを ${file} から最後まで記録しました`],
  [/^(\S+): the game it holds cannot be completed$/,
   file => `${file} のゲームは最後まで記録できません`],
];

// A line of the game's for the box over the field, in Japanese.
export function inJapanese(line) {
  const text = line.replace(/^ミルタフ: /, '');
  for (const [pattern, say] of kTranslations) {
    const found = pattern.exec(text);
    if (found) return 'ミルタフ: ' + say(...found.slice(1));
  }
  return 'ミルタフ: ゲームからの知らせ: ' + text;
}

// The game's lines about the world rankings: told in the panel, not as a
// message over the field (an unranked run is no fault of the player's).
// `japanese` gives the server's reasons as the game knows them.
export function worldLine(line, japanese) {
  const text = line.replace(/^ミルタフ: /, '');
  const kWorldLines = [
    [/^online as (.*) at (\S+)$/, name => `${name} として参加しています。`],
    [/^offline: no game is sent$/, () => ''],
    [/^this run plays unranked: (.*)$/,
     why => `このゲームは世界ランキングに送られません (サーバーからチケットを受け取れませんでした): ${japanese(why)}`],
    [/^(\S+) stays in the outbox: (.*)$/,
     (file, why) => `ゲームを送れませんでした。あとでもう一度送ります: ${japanese(why)}`],
    [/^the ranking server refused (\S+): (.*?)(?: 「(.*)」)?$/,
     (file, why, said) => `ランキングサーバーがゲームを受け付けませんでした: ${said || japanese(why)}`],
  ];
  for (const [pattern, say] of kWorldLines) {
    const found = pattern.exec(text);
    if (found) return say(...found.slice(1));
  }
  return null;
}

// Why the ranking server could not be asked, and what to do.
export function troubleInJapanese(error) {
  const what = error && error.message ? error.message : String(error);
  if (!navigator.onLine)
    return 'オフラインです。ネットワークにつながると世界ランキングが出ます (ゲームはオフラインでも遊べ、参加していれば送られるのはつながってからです)。';
  if (error && (error.name === 'TimeoutError' || error.name === 'AbortError'))
    return 'ランキングサーバーが応答しません。しばらくしてから読み込み直してください。';
  if (what === 'HTTP 429')
    return 'ランキングサーバーへのリクエストが多すぎます。しばらくしてからもう一度どうぞ。';
  if (/^HTTP 5\d\d$/.test(what))
    return 'ランキングサーバーが一時的に使えません。しばらくしてから読み込み直してください。';
  if (/^HTTP \d+$/.test(what))
    return `ランキングサーバーの答えが読めません (${what})。しばらくしてから読み込み直してください。`;
  return 'ランキングサーバーにつながりません。ネットワークを確かめて、読み込み直してください (ゲームはこのまま遊べます)。';
}

// Milliseconds since 1970 in the player's own zone, as 12/18 14:03.
export function localTime(ms) {
  return new Date(ms).toLocaleString('ja-JP', { month: 'numeric', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}
