// The same ledger pages with SheetJS: for each page read the template, put the 53 values at the
// cells that hold the variable markers on the first sheet, write the workbook as BIFF8.
//   node sheetjs.js TEMPLATE OUTDIR PAGES
// Prints one line "seconds=S peak_kb=K pages=N".
"use strict";
const path = require("path");
const XLSX = require(path.join(__dirname, "..", "node_modules", "xlsx"));

function ledgerValues() {
  const v = { "**sekou": "施工者名:山田建設", "**genba": "現場名:髙橋邸新築工事" };
  for (let slot = 1; slot <= 3; slot++) {
    for (let item = 1; item <= 8; item++) {
      v[`**koumoku${slot}${item}`] = `項目${slot}-${item}`;
      v[`**shousai${slot}${item}`] = `内容${slot}-${item}`;
    }
    v[`**gazou${slot}`] = "";
  }
  return v;
}

const [template, outDir, pagesText] = process.argv.slice(2);
const pages = Number(pagesText);
const values = ledgerValues();
const start = process.hrtime.bigint();
const cpuStart = process.cpuUsage();
for (let page = 0; page < pages; page++) {
  const wb = XLSX.readFile(template, { cellStyles: true });
  const ws = wb.Sheets[wb.SheetNames[0]];
  for (const address of Object.keys(ws)) {
    if (address[0] === "!") continue;
    const cell = ws[address];
    if (typeof cell.v === "string" && cell.v in values) {
      cell.v = values[cell.v];
      cell.t = "s";
      delete cell.w;
      delete cell.h;
      delete cell.r;
    }
  }
  XLSX.writeFile(wb, path.join(outDir, `page${page}.xls`), { bookType: "biff8" });
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
const used = process.cpuUsage(cpuStart);
const cpu = (used.user + used.system) / 1e6;
console.log(`seconds=${seconds.toFixed(6)} cpu=${cpu.toFixed(6)} peak_kb=${process.resourceUsage().maxRSS} pages=${pages}`);
