// Launches the host and a bare WebKitGTK window in turn, each with fresh data folders, and
// reports process start to first paint of the landing page and the memory (PSS) of each
// program's whole process tree at that moment.
import { spawn } from "node:child_process";
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const bin = process.env.QUORIX_BIN;
const rounds = Number(process.env.QUORIX_BENCH_ROUNDS ?? 7);
const scratch = mkdtempSync(join(tmpdir(), "quorix-bench-"));

// The bare window opens the same exported landing page from disk; absolute references are
// made relative so that they resolve under file://.
const page = join(scratch, "page");
cpSync(join(repo, "web", "out"), page, { recursive: true });
const relative = (text, prefix) =>
  text.replaceAll(/((?:src|href)=")\/(?!\/)/g, `$1${prefix}`).replaceAll(/url\(\/(?!\/)/g, `url(${prefix}`);
writeFileSync(join(page, "index.html"), relative(readFileSync(join(page, "index.html"), "utf8"), "./"));
for (const name of readdirSync(join(page, "_static"))) {
  if (name.endsWith(".css")) {
    const file = join(page, "_static", name);
    writeFileSync(file, relative(readFileSync(file, "utf8"), "../"));
  }
}

function children(pid) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (parent === pid) found.push(Number(entry));
    } catch {}
  }
  return found;
}

function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) all.push(...children(all[i]));
  return all;
}

function pssKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
  } catch {
    return 0;
  }
}

function launch(command, args) {
  const home = mkdtempSync(join(scratch, "home-"));
  const env = {
    ...process.env,
    QUORIX_REPORT_FIRST_PAINT: "1",
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    ASAN_OPTIONS: "detect_leaks=0",
  };
  return new Promise((resolvePromise, reject) => {
    const started = performance.timeOrigin + performance.now();
    const child = spawn(command, args, { env, stdio: ["ignore", "pipe", "pipe"] });
    let output = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`${command} reported no first paint: ${output}`));
    }, 30_000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      const match = /first-paint (\w+) ([\d.]+)/.exec(output);
      if (!match) return;
      clearTimeout(timer);
      const paintMs = Number(match[2]) - started;
      const processes = tree(child.pid);
      const memoryKiB = processes.reduce((sum, pid) => sum + pssKiB(pid), 0);
      child.once("exit", () => resolvePromise({ paintMs, memoryKiB, processes: processes.length, how: match[1] }));
      child.kill("SIGTERM");
    });
    child.stderr.on("data", (chunk) => (output += chunk));
    child.once("error", reject);
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const programs = {
  quorix: () => launch(join(bin, "quorix"), []),
  bare: () => launch(join(bin, "quorix_bench_bare_window"), [join(page, "index.html")]),
};
const results = { quorix: [], bare: [] };
try {
  // One untimed launch each warms the system's file cache alike for both.
  await programs.quorix();
  await programs.bare();
  for (let round = 0; round < rounds; round++) {
    for (const name of round % 2 ? ["bare", "quorix"] : ["quorix", "bare"]) results[name].push(await programs[name]());
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}

const summary = {};
for (const [name, runs] of Object.entries(results)) {
  summary[name] = {
    paint: median(runs.map((r) => r.paintMs)),
    min: Math.min(...runs.map((r) => r.paintMs)),
    max: Math.max(...runs.map((r) => r.paintMs)),
    memory: median(runs.map((r) => r.memoryKiB)) / 1024,
    processes: median(runs.map((r) => r.processes)),
    how: runs[0].how,
  };
  const s = summary[name];
  console.log(
    `  ${name.padEnd(7)} first paint (${s.how}): median ${s.paint.toFixed(0)} ms (min ${s.min.toFixed(0)}, max ${s.max.toFixed(0)}) ` +
      `over ${runs.length} launches; memory ${s.memory.toFixed(1)} MiB PSS in ${s.processes} processes`,
  );
}
console.log(`  start-up ratio quorix / bare window: ${(summary.quorix.paint / summary.bare.paint).toFixed(2)} (goal ≤ 1.15)`);
