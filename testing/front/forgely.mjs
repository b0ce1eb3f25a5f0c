// The fake hosting service's program beside a browser test: its origin is the line it prints, the
// test scripts it through its control routes, and it ends when its input closes.

import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';

export async function startForgely(bench, login) {
  const child = spawn(path.join(bench.bin, 'vexo-fake-forgely'), [bench.folder('forgely'), '--login', login],
    { stdio: ['pipe', 'pipe', 'inherit'], env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
  const origin = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      if (seen.includes('\n')) resolve(seen.trim());
    });
    child.once('exit', (code) => reject(new Error('the fake service left with ' + code)));
  });
  const control = async (method, route, body) => {
    const answer = await fetch(origin + '/_control/' + route, { method, body: body && JSON.stringify(body) });
    assert.ok(answer.ok, route + ' answered ' + answer.status);
    return answer.status === 204 ? null : answer.json();
  };
  const stop = async () => {
    child.stdin.end();
    await new Promise((resolve) => (child.exitCode === null ? child.once('exit', resolve) : resolve()));
  };
  return { origin, control, stop };
}
