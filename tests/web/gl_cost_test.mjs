// gl_cost_test.mjs - what one frame of each scene asks of WebGL 2 stays within its budget.
//
//   node gl_cost_test.mjs SITE_DIR
//
// Counts, not timings (web/drive/gl_counter.js wraps the page's WebGL 2 context): at each of the
// show's usual times, at 320x240 in the page's fixed step, the frame makes at most 60 WebGL calls
// (the read-back of the kept frame included), uploads at most 170 KB (70 KB in the slide show,
// where the duck's arrays stay on the GPU), and no state or uniform call sets the value the
// context already holds. The table is printed either way, so a failure shows where the cost went.
import {formatGlCostTable, measureGlCost, showTimes} from "../../web/drive/gl_cost.mjs";

const size = "320x240";
const callBudget = 60;
const byteBudget = 170 * 1000;
const byteBudgetAt = {70: 70 * 1000};

const [siteDir] = process.argv.slice(2);
if (!siteDir) {
  console.error("usage: node gl_cost_test.mjs SITE_DIR");
  process.exit(2);
}

const rows = await measureGlCost(siteDir, {size, seconds: showTimes, timing: false});
console.log(formatGlCostTable(rows, size));
const failures = [];
for (const row of rows) {
  const bytes = byteBudgetAt[row.seconds] ?? byteBudget;
  if (row.draws === 0) failures.push(`${row.seconds} s: nothing was drawn (the counter saw no frame)`);
  if (row.calls > callBudget) failures.push(`${row.seconds} s: ${row.calls} WebGL calls, budget ${callBudget}`);
  if (row.bytes > bytes) failures.push(`${row.seconds} s: ${row.bytes} bytes uploaded, budget ${bytes}`);
  if (row.resent > 0) failures.push(`${row.seconds} s: ${row.resent} state or uniform calls re-sent a held value`);
}
if (failures.length > 0) {
  for (const row of rows) console.error(`${row.seconds} s by method: ${JSON.stringify(row.byMethod)}`);
  console.error(failures.join("\n"));
  process.exit(1);
}
