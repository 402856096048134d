import { beforeEach, describe, expect, it } from "vitest";
import { takeSignInDestination } from "./redirect";

beforeEach(() => localStorage.clear());

describe("takeSignInDestination", () => {
  it.each([
    { stored: null, expected: "/editor" },
    { stored: "/cli-auth?code=AB12-CD34", expected: "/cli-auth?code=AB12-CD34" },
    { stored: "https://elsewhere.example/steal", expected: "/editor" },
    { stored: "//elsewhere.example/", expected: "/editor" },
    { stored: "javascript:alert(1)", expected: "/editor" },
  ])("stored $stored leads to $expected and is removed", ({ stored, expected }) => {
    if (stored !== null) localStorage.setItem("cli-auth-redirect", stored);
    expect(takeSignInDestination()).toBe(expected);
    expect(localStorage.getItem("cli-auth-redirect")).toBeNull();
  });
});
