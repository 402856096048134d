// Renders the SVG artwork in this folder to the WebP files the screens load from
// web/public/illustrations. Part of the screens' build (`npm run build:web`); a picture is drawn
// again only when its SVG is newer than the WebP.
import { chromium } from "playwright-core";
import { existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const allTargets = [{ svg: "auth-hero.svg", out: "../../public/illustrations/auth-hero.webp", width: 1200, height: 1400 }];
const targets = allTargets.filter(
  (t) => !existsSync(here + t.out) || statSync(here + t.out).mtimeMs < statSync(here + t.svg).mtimeMs,
);
if (targets.length === 0) process.exit(0);

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
    "--disable-component-update", "--disable-sync"],
});
const page = await browser.newPage();
for (const target of targets) {
  const svg = readFileSync(here + target.svg, "utf8");
  const dataUrl = await page.evaluate(
    async ({ svg, width, height }) => {
      const image = new Image();
      image.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = width;
      canvas.height = height;
      canvas.getContext("2d").drawImage(image, 0, 0, width, height);
      return canvas.toDataURL("image/webp", 0.82);
    },
    { svg, width: target.width, height: target.height },
  );
  writeFileSync(here + target.out, Buffer.from(dataUrl.split(",")[1], "base64"));
  console.log(`${target.out}: ${Math.round((dataUrl.length * 3) / 4 / 1024)} KiB`);
}
await browser.close();
