// The same cells with SheetJS: N cells in 10 columns (numbers and texts, a number format on
// every cell), written as BIFF8.
//   node sheetjs.js CELLS OUTPUT
// Prints "cells N seconds S peak_kb K".
"use strict";
const path = require("path");
const XLSX = require(path.join(__dirname, "..", "node_modules", "xlsx"));

const [cellsText, output] = process.argv.slice(2);
const cells = Number(cellsText);
const start = process.hrtime.bigint();
const ws = {};
let lastRow = 0;
for (let i = 0; i < cells; i++) {
  const row = Math.floor(i / 10), column = i % 10;
  if (row >= 65536) break;
  lastRow = row;
  const address = XLSX.utils.encode_cell({ r: row, c: column });
  ws[address] = column % 2 ? { t: "s", v: `text ${i % 1000}` } : { t: "n", v: i * 1.5, z: "#,##0.00" };
}
ws["!ref"] = XLSX.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: lastRow, c: 9 } });
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, ws, "Sheet1");
XLSX.writeFile(wb, output, { bookType: "biff8" });
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`cells ${cells} seconds ${seconds.toFixed(3)} peak_kb ${Math.round(process.resourceUsage().maxRSS)}`);
