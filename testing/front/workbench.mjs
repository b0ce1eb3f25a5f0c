// The browser tests' fixture: a private home for the host `vexo` in a temporary folder, a plugins
// folder of links to the plug-ins a test loads, the host started there with the address of the
// workbench it prints, Debian's headless Chromium driven by playwright-core over its debugging pipe
// (nothing is downloaded), screenshots kept in VEXO_TEST_OUTPUT, and everything stopped and removed
// at the end: the browser, the host, the terminal core servers it left running and the folder.

import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const { chromium } = await import(path.join(process.env.VEXO_PLAYWRIGHT, 'index.mjs'));

// How long a step waits for the state it needs before the test gives up: no loaded machine comes
// near it, so reaching it means the state never came.
export const giveUp = 60000;

// Collects the page's uncaught errors into `problems`. Playwright's own check that a click reaches
// its target runs inside the page and throws when a drawing has just taken the element out of the
// document; that error is the tool's, not the page's.
export function collectErrors(page, problems) {
  page.on('pageerror', (error) => {
    if (!/\bexpectHitTarget\b/.test(error.stack || '')) problems.push(error.message);
  });
}

// Debian's headless Chromium, reaching no address but this computer's.
export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/lib/chromium/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--no-first-run',
      '--disable-sync', '--disable-extensions', '--disable-dev-shm-usage',
      '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1 , EXCLUDE localhost'],
  });
}

// Whether a process other than this one has a file or its working folder inside `folder`.
function holdersOf(folder) {
  const inside = (target) => target === folder || target.startsWith(folder + '/');
  for (const pid of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(pid) || Number(pid) === process.pid) continue;
    try {
      if (inside(fs.readlinkSync(path.join('/proc', pid, 'cwd')))) return true;
      const fds = path.join('/proc', pid, 'fd');
      for (const fd of fs.readdirSync(fds)) if (inside(fs.readlinkSync(path.join(fds, fd)))) return true;
    } catch {
      // Gone meanwhile, or not ours to look at.
    }
  }
  return false;
}

export class Workbench {
  constructor() {
    this.bin = process.env.VEXO_BIN;
    this.testPlugins = process.env.VEXO_TEST_PLUGINS;
    this.output = process.env.VEXO_TEST_OUTPUT;
    this.root = fs.mkdtempSync(path.join(os.tmpdir(), 'vexo-front-'));
    this.plugins = this.folder('plugins');
    this.home = this.folder('home');
    this.host = null;
    this.browser = null;
    this.address = null;
    // What the host may log in this test without failing it: see `tolerate`.
    this.tolerated = new Set();
    fs.mkdirSync(this.output, { recursive: true });
    fs.rmSync(path.join(this.output, 'failed.png'), { force: true });
  }

  // A folder of the fixture, made on first use and closed to others.
  folder(name) {
    const made = path.join(this.root, name);
    fs.mkdirSync(made, { recursive: true, mode: 0o700 });
    return made;
  }

  // A plug-in library the host loads: a path, or the name of a library beside `vexo`.
  plugin(library) {
    const file = path.isAbsolute(library) ? library : path.join(this.bin, library);
    fs.symlinkSync(file, path.join(this.plugins, path.basename(file)));
  }

  // The fake Claude found as "claude" on PATH, with its home in `claude`, and a port file that
  // stands for an engine's (none runs): the variables to start the host with.
  fakeClaude(claude) {
    const programs = this.folder('programs');
    fs.symlinkSync(path.join(this.bin, 'fake-claude'), path.join(programs, 'claude'));
    fs.writeFileSync(path.join(this.home, 'engine.port'), '4321\n');
    return { CLAUDE_CONFIG_DIR: claude, PATH: programs + ':' + process.env.PATH };
  }

  // Starts the host with the fixture's home (and the given variables besides), waits for the address
  // it prints and launches the browser.
  async start(environment = {}) {
    try {
      await this.launch(environment);
    } catch (error) {
      await this.stop();
      throw error;
    }
    return this;
  }

  async launch(environment) {
    await this.startHost(environment);
    this.browser = await launchChromium();
  }

  // Stops the host as a person would and starts it again on the same folders; `whileStopped` may
  // change the files the host left.
  async restartHost(whileStopped = () => {}) {
    this.host.kill('SIGTERM');
    await this.exited;
    whileStopped();
    await this.startHost(this.environment);
  }

  async startHost(environment) {
    this.environment = environment;
    this.host = spawn(path.join(this.bin, 'vexo'), ['--plugins', this.plugins], {
      env: { ...process.env, VEXO_HOME: this.home, XDG_DATA_HOME: this.folder('data'), XDG_STATE_HOME: this.folder('state'),
        XDG_RUNTIME_DIR: this.folder('run'), ASAN_OPTIONS: 'detect_leaks=0', HOME: this.folder('user'), ...environment },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    this.exited = new Promise((resolve) => this.host.once('exit', resolve));
    this.address = await new Promise((resolve, reject) => {
      let seen = '';
      const timer = setTimeout(() => reject(new Error('vexo printed no address')), giveUp);
      this.host.stdout.on('data', (chunk) => {
        seen += chunk;
        const found = /workbench is at (\S+)/.exec(seen);
        if (!found) return;
        clearTimeout(timer);
        resolve(found[1]);
      });
      this.host.once('exit', (code) => reject(new Error('vexo left with ' + code)));
    });
  }

  // A browser page of 1280×800 on the workbench, in a context of its own, with generous waits for a
  // loaded machine (every step waits for a state, never for a time); the errors of its script go to
  // `problems`.
  // `options` go to the browser context, beside a 1280×800 viewport unless they name one.
  async open(problems, options = {}) {
    const context = await this.browser.newContext({ viewport: { width: 1280, height: 800 }, ...options });
    const page = await context.newPage();
    page.setDefaultTimeout(giveUp);
    collectErrors(page, problems);
    await page.goto(this.address);
    return page;
  }

  // Opens a new thread's composer through the command palette; gives the composer's text area once it
  // is the one shown and has the keyboard.
  async newThread(page) {
    await page.keyboard.press('Control+Shift+P');
    await page.locator('input[placeholder="Type a command"]').waitFor();
    await page.keyboard.type('new thread');
    await page.getByRole('group', { name: 'Command Palette' }).getByText('New Thread', { exact: true }).first().waitFor();
    // The composers a stage's tab shows before are not the new thread's: it has the keyboard once
    // it is there.
    await page.evaluate(() => {
      if (!document.querySelector('[aria-label="Stage"] [role="tab"][aria-selected="true"]')) return;
      for (const area of document.querySelectorAll('textarea.vx-editable')) if (area.offsetParent) area.vxEarlier = true;
    });
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => {
      const active = document.activeElement;
      return active && active.matches('textarea.vx-editable') && !active.vxEarlier && active.offsetParent &&
        [...document.querySelectorAll('textarea.vx-editable')].filter((area) => area.offsetParent).length === 1;
    });
    return page.locator('textarea.vx-editable:visible').last();
  }

  // Presses the pointer on the middle of `target`, once it is shown, still and the topmost there,
  // as a click of the pointer would want it; gives the point pressed.
  async pressMiddle(page, target) {
    let box = null;
    while (!box) {
      await target.click({ trial: true });
      box = await target.boundingBox();
    }
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    return [x, y];
  }

  // Clicks the middle of `target` while a drawing puts a new element in the place of the one
  // pressed, between the press and the release, as a drawing that lands mid-click does.
  async clickWhileRedrawn(page, target) {
    const [x, y] = await this.pressMiddle(page, target);
    await page.evaluate(([x, y]) => {
      const under = document.elementFromPoint(x, y);
      const drawn = under.closest('[data-on]') || under.closest('[id^="v"]');
      drawn.replaceWith(drawn.cloneNode(true));
    }, [x, y]);
    await page.mouse.up();
  }

  // A click whose target a drawing moves from under the pointer between the press and the
  // release, as a sheet does when it grows and stays centred: the sheet around the target (or the
  // target alone) moves down, where drawing the pressed button anew does not put it back.
  async clickWhileMoved(page, target) {
    const [x, y] = await this.pressMiddle(page, target);
    const moved = await page.evaluate(([x, y]) => {
      const pressed = document.elementFromPoint(x, y).closest('[data-on]');
      const moved = pressed.closest('[role="dialog"]') || pressed;
      moved.style.translate = '0 ' + (pressed.getBoundingClientRect().height + 40) + 'px';
      return !pressed.contains(document.elementFromPoint(x, y));
    }, [x, y]);
    if (!moved) throw new Error('the pressed element is still under the pointer');
    await page.mouse.up();
  }

  shot(page, name) {
    return page.screenshot({ path: path.join(this.output, name + '.png') });
  }

  // The sessions of the terminal core servers the host started, by their sockets.
  coreSessions() {
    const cores = path.join(this.root, 'run', 'mustr-core');
    return (fs.existsSync(cores) ? fs.readdirSync(cores) : []).filter((name) => name.endsWith('.sock'))
      .map((name) => decodeURIComponent(name.slice(0, -'.sock'.length)));
  }

  // Runs `mustr-core` against the server of `session` and waits for it.
  core(session, words, options) {
    return spawnSync(path.join(this.bin, 'mustr-core'), words, { ...options,
      env: { ...process.env, XDG_RUNTIME_DIR: path.join(this.root, 'run'), MX_SESSION: session } });
  }

  // What the page showed when a step failed (where its keyboard was and what its fields held), the
  // screen and status of each terminal the core servers keep, and the last lines of the host's log
  // and of each core server's, printed so a test run's output shows what the processes were doing.
  async failed(page) {
    this.keepRoot = true;
    if (page) {
      await this.shot(page, 'failed').catch(() => {});
      // Where the keyboard was and what the page's text views held.
      const fields = await page.evaluate(() => {
        const describe = (node) => node ? node.tagName.toLowerCase() + (node.className ? '.' + String(node.className).split(' ').join('.') : '') +
          (node.dataset && node.dataset.vx ? '[' + node.dataset.vx + ']' : '') : 'nothing';
        return { focused: describe(document.activeElement),
          fields: [...document.querySelectorAll('textarea, input')].map((field) => describe(field) + ' = ' + JSON.stringify(field.value)) };
      }).catch((error) => ({ unread: error.message }));
      console.error('--- the page\'s keyboard and fields ---\n' + JSON.stringify(fields, null, 1));
    }
    // What each terminal of each core server showed, and the status its agent's hooks set.
    for (const session of this.coreSessions()) {
      const core = (...words) => this.core(session, words, { encoding: 'utf8', timeout: 30000 }).stdout || '';
      let terminals = [];
      try {
        terminals = JSON.parse(core('list')).terminals || [];
      } catch {
        // The server did not answer: its log says why.
      }
      for (const terminal of terminals) {
        let lines = [];
        try {
          lines = JSON.parse(core('screen', JSON.stringify({ terminal: terminal.name }))).lines || [];
        } catch {
          // Gone meanwhile.
        }
        console.error('--- terminal ' + terminal.name + ' of ' + session + ': ' + JSON.stringify({ state: terminal.state, status: terminal.status }) +
          ' ---\n' + lines.filter((line) => line.trim() !== '').slice(-15).join('\n'));
      }
    }
    const logs = [path.join(this.root, 'state', 'VEXO'), path.join(this.root, 'run', 'mustr-core')];
    for (const folder of logs) {
      const names = fs.existsSync(folder) ? fs.readdirSync(folder) : [];
      for (const name of names.filter((file) => /\.(jsonl|log)$/.test(file))) {
        const lines = fs.readFileSync(path.join(folder, name), 'utf8').split('\n').filter((line) => line !== '');
        console.error('--- the last lines of ' + name + ' ---\n' + lines.slice(-25).join('\n'));
      }
    }
  }

  // The lines of the host's log that tell of any of `events` (such as "front.resync").
  logged(events) {
    const folder = path.join(this.root, 'state', 'VEXO');
    const lines = [];
    for (const name of fs.existsSync(folder) ? fs.readdirSync(folder) : []) {
      if (!/\.(jsonl|log)$/.test(name)) continue;
      for (const line of fs.readFileSync(path.join(folder, name), 'utf8').split('\n'))
        if (events.some((event) => line.includes('"' + event + '"'))) lines.push(line);
    }
    return lines;
  }

  // A test that provokes a resync or a dropped message (a restart of the host under an open page)
  // names the events it expects, so `stop` does not count them as faults.
  tolerate(events) {
    for (const event of events) this.tolerated.add(event);
  }

  // Stops everything. A test that got this far without failing fails when the host logged a patch
  // the page could not apply or a message it dropped, each of which costs the person the page's
  // scroll, caret or typing: the test's process ends with a failure once the rest of its cleanup
  // (other hosts, fake services) has run.
  async stop() {
    const faults = this.keepRoot ? [] :
      this.logged(['front.resync', 'front.message.dropped'].filter((event) => !this.tolerated.has(event)));
    if (faults.length) {
      console.error('the page and the host parted ways:\n' + faults.join('\n'));
      process.exitCode = 1;
    }
    if (this.browser) await this.browser.close();
    if (this.host && this.host.exitCode === null && this.host.signalCode === null) {
      this.host.kill('SIGTERM');
      await this.exited;
    }
    // The terminal core servers the host started outlive it, as they keep terminals: stopped here.
    for (const session of this.coreSessions()) this.core(session, ['server', 'stop'], { stdio: 'ignore' });
    // The web engine's helper processes can still be writing its profile after the host has gone,
    // which fails a removal with ENOTEMPTY: the folder goes once no process holds a file in it.
    for (const until = Date.now() + 60000; holdersOf(this.root) && Date.now() < until;)
      await new Promise((resume) => setTimeout(resume, 100));
    // Set VEXO_TEST_KEEP to look into the folder of a failed run afterwards.
    if (this.keepRoot && process.env.VEXO_TEST_KEEP) {
      console.error('the failed run\'s folder is kept: ' + this.root);
      return;
    }
    fs.rmSync(this.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  }
}
