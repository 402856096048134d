import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";

// End-to-end suites: the real service and Debian's Chromium. Files run one at a time, since each
// starts its own service and browser and the machine is shared.
export default defineConfig({
  root: fileURLToPath(new URL(".", import.meta.url)),
  test: {
    environment: "node",
    include: ["**/*.test.ts"],
    fileParallelism: false,
    maxConcurrency: 1,
    testTimeout: 120_000,
    hookTimeout: 90_000,
    teardownTimeout: 30_000,
    reporters: ["default"],
  },
});
