/*
 * Holds the moderators' page and the script that fills it, as two string constants. The script
 * keeps the token in sessionStorage, so it survives a reload of the tab, and sends it as a Bearer
 * header with each call. load fetches the held runs and rebuilds the table from nothing; the
 * buttons of a row, and the removal form, go through decide, which posts the action and then loads
 * again so that a decided run leaves the list. Errors from the server are shown in the line with
 * the id "said".
 */
#include "server/rules/moderation_page.h"

// The script finds its elements by id (token, enter, who, said, held, remove-run, remove-reason,
// remove), so renaming one here breaks it there. It also fills each row by position: the twelve
// headings must stay in the order in which load adds its cells, from the run's number to the
// buttons. The script tag stands at the end of the body because the script looks its elements up
// as soon as it runs. Both constants are raw strings, which end at the first closing parenthesis
// followed by a double quote, so neither text may contain that pair.
const char kModerationPage[] = R"(<!DOCTYPE html>
<html lang="ja"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ミルタフ モデレーション</title>
<style>body{font-family:sans-serif;margin:1em}table{border-collapse:collapse}
td,th{padding:.3em .6em;border-bottom:1px solid #ccc}td.n{text-align:right}
button,input{font-size:1em;min-height:2em}#said{color:#a00}</style></head>
<body><main><h1>ミルタフ モデレーション</h1>
<p><label>トークン <input id="token" type="password" size="40" autocomplete="off"></label>
<button id="enter">開く</button> <span id="who"></span></p>
<p id="said" role="status"></p>
<h2>待っているゲーム (入る順位の順)</h2>
<p>手の数字: ペース = 間隔 ÷ 下限の中央値 (人はおよそ 1.5 以上、プログラムは 1 に近い)、
最短 = その最小、経路 = ポインターの一歩 ÷ 手の動ける距離の最大。</p>
<table id="held"><thead><tr><th>ラン</th><th>名前</th><th>モード</th><th>スコア</th>
<th>上限</th><th>入る順位</th><th>手の数字</th><th>このプレイヤーの承認済みゲーム</th>
<th>日時 (UTC)</th><th>見る</th><th>理由</th><th>判定</th></tr></thead><tbody></tbody></table>
<h2>ランキングから外す</h2>
<p><label>ラン <input id="remove-run" inputmode="numeric" size="8"></label>
<label>理由 <input id="remove-reason" size="40"></label>
<button id="remove">外す</button></p>
</main><script src="/moderation.js"></script></body></html>
)";

// Texts go in as text, never as markup: names are the players' own.
const char kModerationScript[] = R"(
'use strict';
const token = document.getElementById('token');
const said = document.getElementById('said');
token.value = sessionStorage.getItem('moderator-token') || '';
function call(path, options = {}) {
  options.headers = Object.assign({ Authorization: 'Bearer ' + token.value.trim() },
                                  options.headers || {});
  return fetch(path, options).then(async response => {
    const body = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(body.error || ('HTTP ' + response.status));
    return body;
  });
}
function cell(row, text, className) {
  const td = row.insertCell();
  td.textContent = text;
  if (className) td.className = className;
  return td;
}
const boards = { all: '全期間', week: '今週', day: '今日', daily: '今日のデイリー' };
function figures(hand) {
  if (!hand) return '-';
  const n = value => Number(value).toFixed(2);
  return `${hand.hand} ペース ${n(hand.pace)} 最短 ${n(hand.quickest)} 経路 ${n(hand.steepest_step)}` +
         ` 下限未満 ${hand.below_floor}/${hand.hits}`;
}
function decide(run, action, reason) {
  return call('/api/v1/moderation/runs/' + run, {
    method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ action, reason })
  }).then(() => load().then(() => { said.textContent = 'ラン ' + run + ': ' + action; }),
          error => { said.textContent = 'ラン ' + run + ': ' + error.message; });
}
function load() {
  sessionStorage.setItem('moderator-token', token.value.trim());
  return call('/api/v1/moderation/runs?status=held').then(body => {
    document.getElementById('who').textContent = body.moderator + ' として';
    const rows = document.querySelector('#held tbody');
    rows.textContent = '';
    for (const run of body.runs) {
      const row = rows.insertRow();
      row.dataset.run = run.run;
      cell(row, run.run, 'n');
      cell(row, run.name);
      cell(row, run.mode);
      cell(row, run.score, 'n');
      cell(row, run.ceiling, 'n');
      cell(row, run.would_rank ? `${boards[run.board] || '全期間'} ${run.would_rank} 位` : '-', 'rank');
      cell(row, figures(run.hand), 'hand');
      cell(row, run.approved_before.length
        ? run.approved_before.map(game => `${game.mode} ${game.score}: ${figures(game.hand)}`).join(' / ')
        : 'なし', 'approved');
      cell(row, run.date.replace('T', ' ').replace('Z', ''));
      const watch = document.createElement('a');
      watch.href = run.watch;
      watch.textContent = '見る';
      row.insertCell().append(watch);
      const reason = document.createElement('input');
      reason.size = 24;
      reason.className = 'reason';
      reason.setAttribute('aria-label', 'ラン ' + run.run + ' の理由');
      row.insertCell().append(reason);
      const actions = row.insertCell();
      for (const [action, label] of [['approve', '承認'], ['refuse', '却下']]) {
        const button = document.createElement('button');
        button.textContent = label;
        button.className = action;
        button.onclick = () => decide(run.run, action, reason.value);
        actions.append(button);
      }
    }
    if (!body.runs.length) cell(rows.insertRow(), '待っているゲームはありません');
  }, error => { said.textContent = error.message; });
}
document.getElementById('enter').onclick = load;
document.getElementById('remove').onclick = () =>
  decide(document.getElementById('remove-run').value.trim(), 'remove',
         document.getElementById('remove-reason').value);
if (token.value) load();
)";
