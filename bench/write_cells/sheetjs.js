// The same cells with SheetJS: N cells in 20 columns (numbers and texts, a number format on
// every cell), written as BIFF8 and flushed to disk, as the engine's save is.
//   node sheetjs.js CELLS OUTPUT
// Prints "cells N seconds S peak_kb K cpu_seconds C" (C: the processor time of the same span).
"use strict";
const fs = require("fs");
const path = require("path");
const XLSX = require(path.join(__dirname, "..", "node_modules", "xlsx"));

const [cellsText, output] = process.argv.slice(2);
const cells = Number(cellsText);
const startCpu = process.cpuUsage();
const start = process.hrtime.bigint();
const ws = {};
let lastRow = 0;
for (let i = 0; i < cells; i++) {
  const row = Math.floor(i / 20), column = i % 20;
  if (row >= 65536) break;
  lastRow = row;
  const address = XLSX.utils.encode_cell({ r: row, c: column });
  ws[address] = column % 2 ? { t: "s", v: `text ${i % 1000}` } : { t: "n", v: i * 1.5, z: "#,##0.00" };
}
ws["!ref"] = XLSX.utils.encode_range({ s: { r: 0, c: 0 }, e: { r: lastRow, c: 19 } });
const wb = XLSX.utils.book_new();
XLSX.utils.book_append_sheet(wb, ws, "Sheet1");
XLSX.writeFile(wb, output, { bookType: "biff8" });
const fd = fs.openSync(output, "r");
fs.fsyncSync(fd);
fs.closeSync(fd);
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const cpu = process.cpuUsage(startCpu);
const cpuSeconds = (cpu.user + cpu.system) / 1e6;
console.log(
  `cells ${cells} seconds ${seconds.toFixed(6)} peak_kb ${Math.round(process.resourceUsage().maxRSS)}` +
    ` cpu_seconds ${cpuSeconds.toFixed(6)}`,
);
