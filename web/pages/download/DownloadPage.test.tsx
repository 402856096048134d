import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { render } from "preact";
import { act } from "preact/test-utils";
import { DownloadPage } from "./DownloadPage";
import { detectPlatform, orderCards } from "./platforms";

const UA = {
  macIntel: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15",
  macArm: "Mozilla/5.0 (Macintosh; ARM Mac OS X 14_0) AppleWebKit/605.1.15",
  windows: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
  linux: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
  android: "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/120.0 Mobile Safari/537.36",
  iphone: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15",
  chromeos: "Mozilla/5.0 (X11; CrOS x86_64 14541.0.0) AppleWebKit/537.36 Chrome/120.0 Safari/537.36",
};

describe("detectPlatform", () => {
  it.each([
    { ua: UA.macIntel, platform: "MacIntel", touch: 0, expected: "mac" },
    { ua: UA.macIntel, platform: "MacIntel", touch: 5, expected: "mac-arm" },
    { ua: UA.macIntel, platform: "iPhone", touch: 5, expected: "mac" },
    { ua: UA.macArm, platform: "MacIntel", touch: 0, expected: "mac-arm" },
    { ua: UA.windows, platform: "Win32", touch: 0, expected: "windows" },
    { ua: UA.linux, platform: "Linux x86_64", touch: 0, expected: "linux" },
    { ua: UA.android, platform: "Linux armv8l", touch: 5, expected: "linux" },
    { ua: UA.iphone, platform: "iPhone", touch: 5, expected: "mac" },
    { ua: UA.chromeos, platform: "Linux x86_64", touch: 0, expected: "unknown" },
    { ua: "", platform: "", touch: 0, expected: "unknown" },
    { ua: "WINDOWS PHONE", platform: "", touch: 0, expected: "windows" },
  ])("$expected from $platform with touch $touch: $ua", ({ ua, platform, touch, expected }) => {
    expect(detectPlatform({ userAgent: ua, platform, maxTouchPoints: touch })).toBe(expected);
  });

  it.each([
    { detected: "mac-arm" as const, order: ["mac-arm", "mac", "windows", "linux"] },
    { detected: "windows" as const, order: ["windows", "mac-arm", "mac", "linux"] },
    { detected: "linux" as const, order: ["linux", "mac-arm", "mac", "windows"] },
    { detected: "unknown" as const, order: ["mac-arm", "mac", "windows", "linux"] },
  ])("orders the cards for $detected", ({ detected, order }) => {
    expect(orderCards(detected).map((c) => c.id)).toEqual(order);
  });
});

describe("DownloadPage", () => {
  let scratch: HTMLElement;
  beforeEach(() => {
    scratch = document.createElement("div");
    document.body.appendChild(scratch);
  });
  afterEach(() => {
    render(null, scratch);
    scratch.remove();
  });
  const cards = () => [...scratch.querySelectorAll<HTMLElement>(".dl-card")];

  it("on an Apple Silicon Mac puts the Apple Silicon card first with its download", () => {
    act(() => render(<DownloadPage signals={{ userAgent: UA.macArm, platform: "MacIntel", maxTouchPoints: 0 }} />, scratch));
    const first = cards()[0];
    expect(first.dataset.platform).toBe("mac-arm");
    expect(first.querySelector(".dl-badge")?.textContent).toBe("Recommended");
    expect(first.querySelector(".dl-size")?.textContent).toBe("22 MB · .dmg");
    const link = first.querySelector("a.dl-get")!;
    expect(link.textContent).toBe("Download .dmg");
    expect(link.getAttribute("href")).toBe("/downloads/Quorix_0.1.0_aarch64.dmg");
    expect(link.hasAttribute("download")).toBe(true);
    expect(scratch.querySelectorAll(".dl-badge")).toHaveLength(1);
  });

  it("on Windows recommends the Windows card, which is coming soon, and notifies only with an @", () => {
    act(() => render(<DownloadPage signals={{ userAgent: UA.windows, platform: "Win32", maxTouchPoints: 0 }} />, scratch));
    const windows = cards()[0];
    expect(windows.dataset.platform).toBe("windows");
    expect(windows.classList.contains("dl-recommended")).toBe(true);
    expect(windows.querySelector(".dl-size")?.textContent).toBe("Coming soon");
    act(() => (windows.querySelector("button") as HTMLButtonElement).click());
    expect(scratch.querySelectorAll(".dl-notify")).toHaveLength(1);
    expect(windows.querySelector(".dl-notify")).not.toBeNull();
    const input = windows.querySelector("input")!;
    const submit = () => act(() => void windows.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true })));
    act(() => {
      input.value = "not an address";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    submit();
    expect(windows.querySelector(".dl-noted")).toBeNull();
    expect(windows.querySelector(".dl-notify")).not.toBeNull();
    act(() => {
      input.value = "ada@lab.edu";
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    submit();
    expect(windows.querySelector(".dl-noted")?.textContent).toBe("We will notify you when it is ready.");
    expect(windows.querySelector("form")).toBeNull();
  });

  it("shows the system requirements and the web links", () => {
    act(() => render(<DownloadPage signals={{ userAgent: "", platform: "", maxTouchPoints: 0 }} />, scratch));
    expect([...scratch.querySelectorAll(".dl-req dt")].map((d) => d.textContent)).toEqual(["macOS", "Windows", "Linux", "Web"]);
    expect(scratch.querySelectorAll(".dl-badge")).toHaveLength(0);
    const links = [...scratch.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]);
    expect(links).toContainEqual(["Use Web Version →", "/editor"]);
    expect(links).toContainEqual(["Open Quorix in your browser", "/editor"]);
    expect(links).toContainEqual(["web", "/auth"]);
    expect(links).toContainEqual(["Get Started", "/auth"]);
  });
});
