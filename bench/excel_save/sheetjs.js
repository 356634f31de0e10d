// The same assembly with SheetJS: read every filled page, append its first sheet to one book
// under a name of its own, write that book as BIFF8. No pictures: SheetJS writes none.
//   node sheetjs.js PAGEDIR PAGES OUT
// Prints one line "seconds=S peak_kb=K pages=N".
"use strict";
const path = require("path");
const XLSX = require(path.join(__dirname, "..", "node_modules", "xlsx"));

const [dir, pagesText, out] = process.argv.slice(2);
const pages = Number(pagesText);
const start = process.hrtime.bigint();
const book = XLSX.utils.book_new();
for (let page = 0; page < pages; page++) {
  const wb = XLSX.readFile(path.join(dir, `page${page}.xls`), { cellStyles: true });
  const name = page === 0 ? "台帳" : `台帳 (${page + 1})`;
  XLSX.utils.book_append_sheet(book, wb.Sheets[wb.SheetNames[0]], name);
}
XLSX.writeFile(book, out, { bookType: "biff8" });
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`seconds=${seconds.toFixed(6)} peak_kb=${process.resourceUsage().maxRSS} pages=${pages}`);
