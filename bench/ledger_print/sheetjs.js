// The saved ledger's book with SheetJS, without pictures (it cannot write them): the template's
// ledger sheet read once, copied once per page with that page's values at the cells that hold
// the variable markers, all pages one book written as BIFF8.
//   node sheetjs.js TEMPLATE OUT.xls PAGES
// Prints one line "seconds=S peak_kb=K pages=N".
"use strict";
const path = require("path");
const XLSX = require(path.join(__dirname, "..", "node_modules", "xlsx"));

function pageValues(page) {
  const v = { "**sekou": "施工者名:山田建設", "**genba": "現場名:第一工事" };
  for (let slot = 1; slot <= 3; slot++) {
    const pno = page * 3 + slot;
    const file = `P${pno}.jpg`;
    const values = ["第一工事", "2024/01/01", `工種${pno}`, "種別", `撮影箇所 ${pno}`, "内容の説明", "備考", file];
    const captions = ["工事名", "撮影日", "工種", "種別", "撮影箇所", "内容", "備考", ""];
    for (let item = 1; item <= 8; item++) {
      v[`**koumoku${slot}${item}`] = captions[item - 1];
      v[`**shousai${slot}${item}`] = item === 8 ? "" : values[item - 1];
    }
    v[`**gazou${slot}`] = "";
  }
  return v;
}

const [template, out, pagesText] = process.argv.slice(2);
const pages = Number(pagesText);
const start = process.hrtime.bigint();
const source = XLSX.readFile(template, { cellStyles: true });
const sheet = source.Sheets["台帳"];
const book = XLSX.utils.book_new();
for (let page = 0; page < pages; page++) {
  const values = pageValues(page);
  const ws = {};
  for (const address of Object.keys(sheet)) {
    const cell = sheet[address];
    if (address[0] === "!") {
      ws[address] = cell;
      continue;
    }
    if (typeof cell.v === "string" && cell.v in values) {
      ws[address] = { t: "s", v: values[cell.v], s: cell.s };
    } else {
      ws[address] = cell;
    }
  }
  XLSX.utils.book_append_sheet(book, ws, page === 0 ? "台帳" : `台帳 (${page + 1})`);
}
XLSX.writeFile(book, out, { bookType: "biff8" });
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`seconds=${seconds.toFixed(6)} peak_kb=${process.resourceUsage().maxRSS} pages=${pages}`);
