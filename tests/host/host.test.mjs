// The real host window, driven through WebDriver under Xvfb: documents come from the embedded
// asset table (the exported screens folder is hidden from the host while it runs), routes fall
// back as they should, and the bridge answers, refuses and confines as it should.
import assert from "node:assert/strict";
import { copyFileSync, existsSync, mkdtempSync, readFileSync, readdirSync, readlinkSync, rmSync, writeFileSync, mkdirSync, symlinkSync } from "node:fs";
import { execFile, execFileSync } from "node:child_process";
import { promisify } from "node:util";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Session, canHideFolders, freePort, startDriver, waitForDriver } from "./webdriver.mjs";

const repo = resolve(fileURLToPath(new URL("../..", import.meta.url)));
const webOut = join(repo, "web", "out");
const app = "quorix://app";

// The module scripts a document loads, in order.
function entryScripts(html) {
  return [...html.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g)].map((m) => m[1]);
}

// Every screen document carries this title.
const documentTitle = "Quorix — Think it. Say it. It's written.";

const scratch = mkdtempSync(join(tmpdir(), "quorix-host-test-"));
// Run a copy of the binary from a folder of its own: it must need nothing beside itself.
const binary = join(scratch, "bin", "quorix");
mkdirSync(join(scratch, "bin"));
copyFileSync(join(process.env.QUORIX_BIN, "quorix"), binary);
const execFileAsync = promisify(execFile);
const testInput = join(process.env.QUORIX_BIN, "quorix_test_input");
const hide = canHideFolders();
if (!hide) console.warn("tests/host: cannot hide web/out (no mount namespace); running the copied binary only");
const port = await freePort();
const driver = startDriver(port, hide ? webOut : null);
let session;
let failures = 0;

const cleanup = () => {
  driver.stop();
  setTimeout(() => driver.kill(), 2000).unref();
  rmSync(scratch, { recursive: true, force: true });
};
// Whatever ends this process, the driver and the host it started end with it.
process.on("exit", () => driver.kill());
process.on("SIGINT", () => {
  cleanup();
  process.exit(130);
});
process.on("SIGTERM", () => {
  cleanup();
  process.exit(143);
});

async function test(name, body) {
  try {
    await body();
    console.log(`  ok   ${name}`);
  } catch (error) {
    failures++;
    console.log(`  FAIL ${name}\n       ${String(error?.stack ?? error).split("\n").join("\n       ")}`);
  }
}

/** Navigates to a route; yields the served text (fetched again) and the module scripts the live page loaded. */
async function servedDocument(route) {
  await session.navigate(app + route);
  const live = await session.run(
    `return [...document.querySelectorAll('script[type="module"][src]')].map((s) => s.getAttribute("src"))`,
  );
  return { live, source: await fetchFromPage(route) };
}

/** The body the host answers for a path, fetched by the current page. */
async function fetchFromPage(path) {
  const text = await session.runAsync(
    `const [path, done] = arguments;
     fetch(path).then((r) => r.text()).then(done, (e) => done({ failed: String(e) }));`,
    path,
  );
  assert.equal(typeof text, "string", JSON.stringify(text));
  return text;
}

try {
  await waitForDriver(port);
  session = await Session.create(port, binary, ["--automation"]);
  console.log(`tests/host: session ${session.id} on ${session.capabilities.browserName}`);

  if (hide) {
    await test("the running host sees an empty screens folder", async () => {
      // Seen through the host process's own mount namespace, the exported folder is an empty
      // file system of its own.
      const pids = readdirSync("/proc").filter((entry) => /^\d+$/.test(entry));
      const host = pids.filter((pid) => {
        try {
          return readlinkSync(`/proc/${pid}/exe`) === binary;
        } catch {
          return false;
        }
      });
      assert.equal(host.length, 1, "one host process");
      // (Absent altogether when it was being rebuilt as the driver started.)
      if (!existsSync(`/proc/${host[0]}/root${webOut}`)) return;
      assert.deepEqual(readdirSync(`/proc/${host[0]}/root${webOut}`), []);
      const mounts = readFileSync(`/proc/${host[0]}/mountinfo`, "utf8").split("\n");
      assert.ok(mounts.some((line) => line.split(" ")[4] === webOut && line.includes(" - tmpfs ")), "web/out is covered");
    });
  }

  await test("a real press in the top strip moves the window with the pointer; one below does not", async () => {
    await session.navigate(`${app}/`);
    await new Promise((r) => setTimeout(r, 300));
    // A spot of plain background in the strip (not a link, button or field).
    const x = await session.run(
      `for (let x = 160; x < innerWidth - 40; x += 10) {
         const el = document.elementFromPoint(x, 20);
         if (el && !el.closest('button, a, input, select, textarea, [role="button"], [data-no-drag]')) return x;
       }
       return null;`,
    );
    assert.ok(x !== null, "the landing page has plain background in its top strip");
    const gesture = async (fromY, dx, dy) => {
      const before = await session.request("GET", "/window/rect");
      execFileSync(testInput, ["drag", ...[before.x + x, before.y + fromY, before.x + x + dx, before.y + fromY + dy].map(String)]);
      await new Promise((r) => setTimeout(r, 200));
      const after = await session.request("GET", "/window/rect");
      return [after.x - before.x, after.y - before.y];
    };
    assert.deepEqual(await gesture(20, 100, 80), [100, 80]);
    assert.deepEqual(await gesture(300, 100, 80), [0, 0]);
  });

  await test("the landing page comes from the embedded table", async () => {
    const landing = await servedDocument("/");
    assert.ok(landing.live.length > 0, "the landing page loads its scripts");
    assert.ok(landing.source.includes(`<title>${documentTitle}</title>`), "the landing page");
    const page = await session.run(
      "return [document.title, document.documentElement.lang, location.origin, window.isSecureContext]",
    );
    assert.deepEqual(page, [documentTitle, "zh-CN", app, true]);
    assert.equal((await servedDocument("/index.html")).source, landing.source);
    assert.equal(await fetchFromPage(""), landing.source);
  });

  await test("routes serve their documents", async () => {
    const cases = [
      ["/dashboard/", "dashboard.html"],
      ["/dashboard", "dashboard.html"],
      ["/editor?id=paper-1", "editor.html"],
      ["/auth/", "auth.html"],
      ["/404.html", "404.html"],
      ["/_not-found", "_not-found.html"],
      ["/no/such/route", "index.html"],
      ["/%zz%", "index.html"],
      ["/editor%00", "index.html"],
      [`/${"q".repeat(4000)}?${"x=1&".repeat(20000)}`, "index.html"],
    ];
    for (const [route, document] of cases) {
      const label = route.slice(0, 40);
      const served = await servedDocument(route);
      // The document under its own key, fetched from the same table by the page itself.
      const own = await fetchFromPage(`/${document}`);
      assert.equal(served.source, own, label);
      assert.deepEqual(served.live, entryScripts(own), label);
    }
    await session.navigate(`${app}/editor?id=paper-1`);
    assert.equal(await session.run("return new URLSearchParams(location.search).get('id')"), "paper-1");
  });

  await test("each missed lookup step leaves a debug line", async () => {
    await session.navigate(`${app}/nowhere-${Date.now()}`);
    const key = (await session.url()).replace(`${app}/`, "");
    const lines = driver.output().split("\n").filter((line) => line.includes(`"${key}`));
    assert.equal(lines.length, 3, lines.join("\n"));
    assert.match(lines[0], new RegExp(`asset not found: "${key}", trying "${key}.html"`));
    assert.match(lines[2], new RegExp(`asset not found: "${key}/index.html", trying "index.html"`));
  });

  await test("a route that matches nothing is the landing page, not the not-found page", async () => {
    const unknown = (await servedDocument("/papers/unknown")).source;
    assert.equal(unknown, await fetchFromPage("/index.html"));
    assert.notEqual(unknown, await fetchFromPage("/404.html"));
    assert.notEqual(unknown, await fetchFromPage("/_not-found.html"));
  });

  await test("scripts and styles arrive with their media types", async () => {
    await session.navigate(`${app}/`);
    const types = await session.runAsync(
      `const done = arguments[0];
       const script = document.querySelector('script[type="module"]').getAttribute("src");
       const style = document.querySelector('link[rel="stylesheet"]')?.getAttribute("href");
       Promise.all([script, style, "/"].filter(Boolean).map((u) => fetch(u).then((r) => r.headers.get("content-type"))))
         .then(done, (e) => done(String(e)));`,
    );
    assert.ok(Array.isArray(types), String(types));
    assert.match(types[0], /^text\/javascript/);
    assert.match(types.at(-1), /^text\/html/);
  });

  await test("host detection is true and the bridge object is fixed", async () => {
    await session.navigate(`${app}/dashboard`);
    const detected = await session.run(
      `const before = window.__QUORIX_HOST__;
       try { window.__QUORIX_HOST__ = null; } catch {}
       return [typeof window.__QUORIX_HOST__ !== "undefined", window.__QUORIX_HOST__ === before,
               typeof window.__QUORIX_HOST__.invoke]`,
    );
    assert.deepEqual(detected, [true, true, "function"]);
  });

  await test("a bridge call before a root answers No project folder set", async () => {
    for (const [command, args] of [
      ["list_project_files", { dir: "" }],
      ["get_directory_state", { dir: "." }],
      ["read_file_bytes", { path: "data.csv" }],
    ]) {
      assert.deepEqual(await session.invoke(command, args), { ok: false, error: "No project folder set", isError: true });
    }
  });

  await test("ungranted commands fail without effect", async () => {
    const renamed = await session.invoke("window_set_title", { title: "Hacked" });
    assert.equal(renamed.ok, false);
    assert.equal(renamed.error, "Command window_set_title is not allowed in this window");
    assert.deepEqual(await session.invoke("window_title", {}), { ok: true, value: "Quorix" });

    const closed = await session.invoke("window_close", {});
    assert.equal(closed.error, "Command window_close is not allowed in this window");
    assert.deepEqual(await session.invoke("window_title", {}), { ok: true, value: "Quorix" });
  });

  await test("bad calls are refused with a text naming what is wrong", async () => {
    const cases = [
      ["no_such_command", {}, "Unknown command: no_such_command"],
      ["list_project_files", 5, "Arguments of command list_project_files must be a JSON object"],
      ["list_project_files", [], "Arguments of command list_project_files must be a JSON object"],
      ["list_project_files", null, "Arguments of command list_project_files must be a JSON object"],
      ["list_project_files", {}, "Missing argument dir for command list_project_files"],
      ["read_file_bytes", { path: 7 }, "Argument path for command read_file_bytes must be a string"],
      ["set_project_root", { dir: true }, "Argument dir for command set_project_root must be a string"],
    ];
    for (const [command, args, error] of cases) {
      assert.deepEqual(await session.invoke(command, args), { ok: false, error, isError: true }, `${command} ${JSON.stringify(args)}`);
    }
    const cyclic = await session.runAsync(
      `const done = arguments[0]; const args = {}; args.self = args;
       window.__QUORIX_HOST__.invoke("list_project_files", args).then(() => done("resolved"), (e) => done(e instanceof Error));`,
    );
    assert.equal(cyclic, true);
  });

  await test("a linked folder is listed and read through the bridge, and nothing outside it", async () => {
    const root = join(scratch, "project");
    mkdirSync(join(root, "runs"), { recursive: true });
    writeFileSync(join(root, "b-data.csv"), "1,2\n");
    writeFileSync(join(root, "A-scan.PDF"), Buffer.from([0x25, 0x50, 0x44, 0x46, 0x00, 0xff]));
    writeFileSync(join(root, "notes.md"), "# notes");
    writeFileSync(join(scratch, "secret.csv"), "secret");
    symlinkSync(join(scratch, "secret.csv"), join(root, "link.csv"));

    assert.deepEqual(await session.invoke("set_project_root", { dir: join(scratch, "missing") }), {
      ok: false, error: "Invalid directory", isError: true,
    });
    assert.deepEqual(await session.invoke("set_project_root", { dir: root }), { ok: true, value: null });
    assert.deepEqual(await session.invoke("list_project_files", { dir: "" }), {
      ok: true,
      value: [
        { name: "A-scan.PDF", path: "A-scan.PDF", size: 6, extension: "pdf" },
        { name: "b-data.csv", path: "b-data.csv", size: 4, extension: "csv" },
      ],
    });
    assert.deepEqual(await session.invoke("read_file_bytes", { path: "A-scan.PDF" }), {
      ok: true, value: [0x25, 0x50, 0x44, 0x46, 0x00, 0xff],
    });
    for (const path of ["link.csv", "../secret.csv", join(scratch, "secret.csv")]) {
      assert.deepEqual(await session.invoke("read_file_bytes", { path }), { ok: false, error: "Access denied", isError: true }, path);
    }
    assert.deepEqual(await session.invoke("read_file_bytes", { path: "runs" }), {
      ok: false, error: "Failed to read file", isError: true,
    });
    // The root outlives page navigation: it belongs to the host process.
    await session.navigate(`${app}/editor`);
    assert.equal((await session.invoke("list_project_files", { dir: "." })).value.length, 2);
  });

  await test("the page frame claims primary presses in the top strip for a window drag", async () => {
    await session.navigate(`${app}/`);
    // Before any press there is nothing to drag from.
    assert.deepEqual(await session.invoke("window_start_dragging", {}), {
      ok: false, error: "No mouse button press to drag from", isError: true,
    });
    await session.run(
      `window.__pressed = [];
       window.addEventListener("mousedown", (e) => window.__pressed.push([e.clientY, e.defaultPrevented]));`,
    );
    const pressAt = (y) =>
      session.request("POST", "/actions", {
        actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
          { type: "pointerMove", x: 600, y, origin: "viewport" },
          { type: "pointerDown", button: 0 },
          { type: "pointerUp", button: 0 },
        ] }],
      });
    await pressAt(44);
    await pressAt(300);
    // The page frame's drag region took the first press and left the second alone.
    assert.deepEqual(await session.run("return window.__pressed"), [[44, true], [300, false]]);
  });

  await test("the native open dialogs answer null when cancelled and the chosen paths otherwise", async () => {
    const folder = join(scratch, "picked");
    mkdirSync(folder);
    writeFileSync(join(folder, "run1.csv"), "1");
    // Asynchronous, so the bridge call already under way keeps going meanwhile.
    const input = (...args) => execFileAsync(testInput, args, { timeout: 30_000 });
    // Opens a dialog through the bridge, acts on it with real key presses, and yields the answer.
    const withDialog = async (args, act) => {
      const answer = session.invoke("dialog_open", args).catch((error) => `failed: ${error}`);
      await input("wait", args.title, "20");
      await act();
      return Promise.race([answer, new Promise((r) => setTimeout(() => r("no answer"), 10_000))]);
    };
    // The first "/" opens the dialog's location entry; keys typed while it appears are lost.
    const typePath = async (path) => {
      await input("type", "/");
      await new Promise((r) => setTimeout(r, 600));
      await input("type", path.slice(1));
    };
    const folderArgs = { title: "Select project folder", directory: true, multiple: false };
    assert.deepEqual(await withDialog(folderArgs, () => input("key", "Escape")), { ok: true, value: null });
    assert.deepEqual(
      await withDialog(folderArgs, async () => {
        await typePath(folder);
        await input("key", "Return");
      }),
      { ok: true, value: folder },
    );
    const filesArgs = {
      title: "Select characterization data files",
      directory: false,
      multiple: true,
      filters: [{ name: "Data Files", extensions: ["csv"] }, { name: "All Files", extensions: ["*"] }],
    };
    assert.deepEqual(
      await withDialog(filesArgs, async () => {
        await typePath(join(folder, "run1.csv"));
        await input("key", "Return");
      }),
      { ok: true, value: [join(folder, "run1.csv")] },
    );
  });

  await test("the window opens at 1200 × 800 and stops at 900 × 600", async () => {
    assert.deepEqual(await session.run("return [window.innerWidth, window.innerHeight]"), [1200, 800]);
    await session.request("POST", "/window/rect", { width: 400, height: 300 });
    await new Promise((r) => setTimeout(r, 300));
    const [width, height] = await session.run("return [window.innerWidth, window.innerHeight]");
    assert.ok(width >= 900 && height >= 600, `inner size ${width} × ${height}`);
  });

  await test("the key-value storage works for the scheme's origin", async () => {
    await session.navigate(`${app}/`);
    assert.equal(await session.run("localStorage.setItem('probe', 'kept'); return localStorage.getItem('probe')"), "kept");
  });
} catch (error) {
  failures++;
  console.log(`tests/host: ${error?.stack ?? error}`);
  console.log(driver.output().slice(-4000));
} finally {
  if (session) await session.end().catch(() => {});
}

await test("the scripts and style sheets were decompressed ahead of use", async () => {
  const line = driver.output().split("\n").find((l) => l.includes("decompressed ahead of use"));
  assert.ok(line, "no warm-up line");
  assert.ok(Number(/(\d+) scripts and style sheets/.exec(line)[1]) > 0, line);
});

await test("the host logged no sanitizer report and no GLib or GObject warning", async () => {
  await new Promise((r) => setTimeout(r, 500));
  const lines = driver.output().split("\n");
  // GTK's own file chooser asserts now and then while keys are typed into it by the test, so
  // its domain is left out; misuse of GObject or GLib by the host shows under their domains.
  const first = lines.findIndex((line) =>
    /AddressSanitizer|runtime error:|(quorix|GLib|GLib-GObject|GLib-GIO|WebKit)-(CRITICAL|WARNING) \*\*/.test(line),
  );
  assert.equal(first, -1, lines.slice(Math.max(0, first - 3), first + 30).join("\n"));
});
cleanup();

console.log(failures ? `tests/host: ${failures} failed` : "tests/host: all passed");
process.exit(failures ? 1 : 0);
