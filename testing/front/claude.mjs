// Claude Code's transcripts as a test's fake Claude finds them: one file per thread in the folder
// Claude names after the project's path, each line a record of that folder and thread.

import fs from 'node:fs';
import path from 'node:path';

// Writes the thread `id` of the project `folder` under the Claude home `claude`, one line per record.
export function writeClaudeThread(claude, folder, id, records) {
  const transcripts = path.join(claude, 'projects', folder.replace(/[^A-Za-z0-9]/g, '-'));
  fs.mkdirSync(transcripts, { recursive: true });
  fs.writeFileSync(path.join(transcripts, id + '.jsonl'),
    records.map((record) => JSON.stringify({ cwd: folder, sessionId: id, ...record }) + '\n').join(''));
}
