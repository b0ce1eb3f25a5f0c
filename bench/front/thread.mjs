// Drives the host `vexo` in headless Chromium with threads of 100 and 3,000 rows (a prompt and its
// answer are two rows), each a transcript on a private home, in the same run. For each: the time
// from the click on its title to its newest answer in the DOM; then 20 turns appended to its
// transcript one at a time, as an agent writes them, the time from the write (this program's wall
// clock) to the new answer in the DOM (the page's wall clock, same machine) and the host's processor
// time per append. The long thread is set against the short one: an append within 1.5×.
//   node bench/front/thread.mjs [build/bench/bin]
// Chromium is Debian's; playwright-core comes from testing/front (scripts/setup installs it).

import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const source = path.dirname(path.dirname(path.dirname(fileURLToPath(import.meta.url))));
process.env.VEXO_BIN = path.resolve(process.argv[2] ?? path.join(source, 'build/bench/bin'));
process.env.VEXO_PLAYWRIGHT ??= path.join(source, 'testing/front/node_modules/playwright-core');
process.env.VEXO_TEST_OUTPUT ??= fs.mkdtempSync(path.join(os.tmpdir(), 'vexo-thread-bench-'));
const { Workbench } = await import(path.join(source, 'testing/front/workbench.mjs'));
const appends = 20;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// The processor time a process has used, in milliseconds (user and system; clock ticks of 10 ms).
const processorTime = (pid) => {
  const fields = fs.readFileSync('/proc/' + pid + '/stat', 'utf8').split(') ').pop().split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 10;
};

const bench = new Workbench();
for (const library of ['libStrands.so', 'libParley.so', 'libWorkbench.so']) bench.plugin(library);
// A project the host finds by the pattern of its settings.
const project = path.join(bench.folder('projects'), 'demo-app');
fs.mkdirSync(path.join(project, '.git'), { recursive: true });
fs.mkdirSync(path.join(bench.home, 'Settings'), { recursive: true });
fs.writeFileSync(path.join(bench.home, 'Settings', 'vexo.json'),
  JSON.stringify({ 'vexo.projects.patterns': path.dirname(project) + '/*' }));
const claude = bench.folder('claude');
const transcripts = path.join(claude, 'projects', project.replace(/[^A-Za-z0-9]/g, '-'));
fs.mkdirSync(transcripts, { recursive: true });

// A thread's transcript, written and appended to as the agent does.
class Thread {
  constructor(rows) {
    this.title = 'A thread of ' + rows.toLocaleString('en') + ' rows';
    this.session = crypto.randomUUID();
    this.file = path.join(transcripts, this.session + '.jsonl');
    this.parent = null;
    this.turns = 0;
    fs.writeFileSync(this.file, Array.from({ length: rows / 2 }, () => this.turn()).join('') +
      JSON.stringify({ type: 'ai-title', aiTitle: this.title, sessionId: this.session }) + '\n');
  }

  answer(turn) { return 'Answer ' + turn + ' of ' + this.title + '.'; }

  turn() {
    const turn = ++this.turns;
    const line = (type, message) => {
      const uuid = crypto.randomUUID();
      const text = JSON.stringify({ parentUuid: this.parent, isSidechain: false, userType: 'external', cwd: project,
        sessionId: this.session, version: '2.0.0', gitBranch: '', type, message, uuid, timestamp: new Date().toISOString(),
        ...(type === 'user' ? { promptSource: 'typed' } : {}) }) + '\n';
      this.parent = uuid;
      return text;
    };
    return line('user', { role: 'user', content: 'Turn ' + turn + ': make the build faster.' }) +
      line('assistant', { id: 'msg_' + turn, type: 'message', role: 'assistant', model: 'claude',
        content: [{ type: 'text', text: this.answer(turn) }], stop_reason: 'end_turn', usage: { input_tokens: 1, output_tokens: 1 } });
  }
}

const threads = [new Thread(100), new Thread(3000)];
await bench.start({ CLAUDE_CONFIG_DIR: claude });
try {
  const page = await bench.browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.setDefaultTimeout(120000);
  // The wall-clock time each answer first shows in the DOM.
  await page.addInitScript(() => {
    const seen = {};
    window.vexoBench = seen;
    new MutationObserver((records) => {
      const at = performance.timeOrigin + performance.now();
      for (const record of records)
        for (const node of [...record.addedNodes, record.target])
          for (const found of (node.textContent || '').matchAll(/Answer \d+ of A thread of [\d,]+ rows\./g))
            if (!(found[0] in seen)) seen[found[0]] = at;
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
  await page.goto(bench.address);
  await page.locator('[aria-label="Stage"]').first().click();
  const runs = [];
  for (const thread of threads) {
    const title = page.getByText(thread.title, { exact: true }).first();
    await title.waitFor();
    const started = Date.now();
    await title.click();
    await page.waitForFunction((answer) => answer in window.vexoBench, thread.answer(thread.turns), { polling: 'raf' });
    const drawn = Date.now() - started;
    const toDOM = [];
    const before = processorTime(bench.host.pid);
    for (let n = 0; n < appends; ++n) {
      await new Promise((resolve) => setTimeout(resolve, 20));
      const text = thread.turn();
      const at = Date.now();
      fs.appendFileSync(thread.file, text);
      await page.waitForFunction((answer) => answer in window.vexoBench, thread.answer(thread.turns), { polling: 'raf' });
      toDOM.push(await page.evaluate((answer) => window.vexoBench[answer], thread.answer(thread.turns)) - at);
    }
    runs.push({ rows: thread.turns * 2 - 2 * appends, drawn, append: median(toDOM), cpu: (processorTime(bench.host.pid) - before) / appends });
  }
  for (const run of runs)
    console.log(`${run.rows.toLocaleString('en')} rows: newest answer in the DOM ${run.drawn} ms after the click on its ` +
                `title; one turn appended, transcript to DOM median ${run.append.toFixed(1)} ms, ${run.cpu.toFixed(1)} ms ` +
                `of vexo's processor`);
  const [short, long] = runs;
  console.log(`3,000 against 100 rows: append to the DOM ×${(long.append / short.append).toFixed(2)} (goal 1.5), ` +
              `vexo's processor per append ×${(long.cpu / Math.max(short.cpu, 0.1)).toFixed(2)}, opening ` +
              `×${(long.drawn / short.drawn).toFixed(2)}`);
} finally {
  await bench.stop();
}
