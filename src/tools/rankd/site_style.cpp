#include "tools/rankd/site_style.h"

namespace zev::rankd {

// Dark like the game's screen; one column on a phone, the table scrolls sideways when it must.
const std::string_view SITE_STYLE = R"css(:root {
  color-scheme: dark;
  --bg: #0b0d1a;
  --panel: #151a33;
  --line: #2b3363;
  --text: #e8eaf6;
  --dim: #a3a9cc;
  --accent: #ffcc33;
  --link: #7fd4ff;
  --error: #ff7b7b;
  font-family: "Noto Sans CJK JP", "IPAPGothic", "Hiragino Sans", "Yu Gothic", system-ui, sans-serif;
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--text); line-height: 1.6; font-size: 16px; }
a { color: var(--link); }
header.site {
  display: flex; flex-wrap: wrap; align-items: center; gap: .5rem 1.5rem;
  padding: .6rem 1rem; background: var(--panel); border-bottom: 2px solid var(--accent);
}
.brand { display: flex; align-items: center; gap: .5rem; color: var(--accent); font-weight: bold;
  text-decoration: none; font-size: 1.15rem; }
.brand img { image-rendering: pixelated; }
header nav { display: flex; flex-wrap: wrap; gap: .25rem 1rem; }
header nav a { text-decoration: none; }
.language { margin: 0 0 0 auto; color: var(--dim); font-size: .9rem; }
main { max-width: 60rem; margin: 0 auto; padding: 1rem; }
h1 { font-size: 1.6rem; color: var(--accent); margin: .5rem 0 1rem; }
h2 { font-size: 1.2rem; margin: 1.2rem 0 .5rem; }
.intro { display: flex; gap: 1rem; align-items: flex-start; }
.intro .icon { image-rendering: pixelated; flex: none; }
.card { background: var(--panel); border: 1px solid var(--line); border-radius: 8px; padding: .5rem 1rem; }
dl.record { display: grid; grid-template-columns: max-content 1fr; gap: .3rem 1rem; margin: .5rem 0; }
dl.record dt { color: var(--dim); }
dl.record dd { margin: 0; }
.score { font-variant-numeric: tabular-nums; }
code { font-family: "Noto Sans Mono CJK JP", monospace; letter-spacing: .05em; }
form { margin: 1rem 0; display: flex; flex-wrap: wrap; gap: .5rem; align-items: center; }
form.entry, form.password { flex-direction: column; align-items: stretch; max-width: 28rem; }
input[type=text], select {
  font: inherit; padding: .45rem .6rem; border-radius: 6px; border: 1px solid var(--line);
  background: #0f1328; color: var(--text);
}
button, a.button {
  font: inherit; font-weight: bold; padding: .5rem 1.1rem; border-radius: 6px; border: 0;
  background: var(--accent); color: #1a1400; cursor: pointer; text-decoration: none; display: inline-block;
}
.hint { color: var(--dim); font-size: .9rem; margin: 0; }
.error { color: var(--error); font-weight: bold; }
.notice { font-size: 1.1rem; }
.table-wrap { overflow-x: auto; }
table.ranking { border-collapse: collapse; width: 100%; min-width: 32rem; }
table.ranking th, table.ranking td { padding: .4rem .6rem; border-bottom: 1px solid var(--line); text-align: left; }
table.ranking th { color: var(--dim); font-weight: normal; }
table.ranking td.place, table.ranking td.score, table.ranking td.level { text-align: right; }
table.ranking th, table.ranking td.place, table.ranking td.level, table.ranking td.score,
table.ranking td.date { white-space: nowrap; }
table.ranking td.name { overflow-wrap: anywhere; }
table.ranking tbody tr:nth-child(-n+3) td.place { color: var(--accent); font-weight: bold; }
table.ranking tr:target { background: #3a3310; }
.pages { display: flex; gap: 1rem; justify-content: center; margin: 1rem 0; }
nav.lists { display: flex; flex-wrap: wrap; gap: 1rem; margin: .5rem 0; }
.note { color: var(--dim); }
input[type=file] { font: inherit; color: var(--text); }
table.ranking td.replay { white-space: nowrap; }
footer.site { color: var(--dim); font-size: .85rem; text-align: center; padding: 1rem; }
@media (max-width: 36rem) {
  body { font-size: 15px; }
  .language { margin-left: 0; }
  table.ranking td.date, table.ranking th:nth-child(6) { display: none; }
  table.ranking { min-width: 0; }
  table.ranking th, table.ranking td { padding: .4rem .3rem; }
}
)css";

}  // namespace zev::rankd
