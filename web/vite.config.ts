import { defineConfig } from "vite";
import { resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL(".", import.meta.url));

/** Every screen document; each becomes one HTML file in `web/out` at the same relative path. */
export const documents = [
  "index.html",
  "404.html",
  "_not-found.html",
  "auth.html",
  "cli-auth.html",
  "dashboard.html",
  "download.html",
  "editor.html",
  "onboarding.html",
  "shared.html",
  "mock/agent-memory.html",
  "onboarding/know-me-mocks.html",
  "onboarding/know-me-mocks/conversation.html",
  "onboarding/know-me-mocks/minimal.html",
  "onboarding/know-me-mocks/preview.html",
];

export default defineConfig({
  root,
  base: "/",
  publicDir: resolve(root, "public"),
  define: {
    __API_BASE__: JSON.stringify(process.env.QUORIX_API_BASE ?? "http://127.0.0.1:7878/api"),
    __DEEPGRAM_URL__: JSON.stringify(process.env.QUORIX_DEEPGRAM_URL ?? "wss://api.deepgram.com/v1/listen"),
    __DEEPGRAM_KEY__: JSON.stringify(process.env.QUORIX_DEEPGRAM_KEY ?? ""),
  },
  esbuild: { jsx: "automatic", jsxImportSource: "preact" },
  build: {
    outDir: resolve(root, "out"),
    emptyOutDir: true,
    assetsDir: "_static",
    // The host embeds every file; inlining small assets would only hide them from the table.
    assetsInlineLimit: 0,
    rollupOptions: {
      input: Object.fromEntries(
        documents.map((doc) => [doc.replace(/\.html$/, "").replaceAll("/", "-"), resolve(root, doc)]),
      ),
    },
  },
  server: { port: 6660, strictPort: true },
  test: {
    environment: "happy-dom",
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["out/**", "node_modules/**"],
  },
});
