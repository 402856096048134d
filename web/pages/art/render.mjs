// Renders the SVG artwork in this folder to the WebP files the screens load from
// web/public/illustrations. Run with: node web/pages/art/render.mjs
import { chromium } from "playwright-core";
import { readFileSync, writeFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const targets = [{ svg: "auth-hero.svg", out: "../../public/illustrations/auth-hero.webp", width: 1200, height: 1400 }];

const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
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
