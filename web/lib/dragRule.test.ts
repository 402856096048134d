import { describe, expect, it } from "vitest";
import { startsWindowDrag } from "./dragRule";

function element(html: string, pick: string): Element {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  document.body.appendChild(holder);
  const found = holder.querySelector(pick);
  if (!found) throw new Error(`no ${pick} in ${html}`);
  return found;
}

describe("startsWindowDrag", () => {
  const cases: { name: string; button: number; clientY: number; target: () => EventTarget | null; drags: boolean }[] = [
    { name: "primary button at y = 44 on plain background", button: 0, clientY: 44, target: () => element("<div id=x></div>", "#x"), drags: true },
    { name: "primary button at the top edge", button: 0, clientY: 0, target: () => element("<p id=x>text</p>", "#x"), drags: true },
    { name: "y = 45", button: 0, clientY: 45, target: () => element("<div id=x></div>", "#x"), drags: false },
    { name: "y = 44.5", button: 0, clientY: 44.5, target: () => document.body, drags: false },
    { name: "middle button", button: 1, clientY: 10, target: () => document.body, drags: false },
    { name: "secondary button", button: 2, clientY: 10, target: () => document.body, drags: false },
    { name: "a link", button: 0, clientY: 10, target: () => element("<a id=x href='/'>home</a>", "#x"), drags: false },
    { name: "text inside a link", button: 0, clientY: 10, target: () => element("<a href='/'><span id=x>home</span></a>", "#x"), drags: false },
    { name: "a button", button: 0, clientY: 10, target: () => element("<button id=x>go</button>", "#x"), drags: false },
    { name: "an icon inside a button", button: 0, clientY: 10, target: () => element("<button><svg id=x></svg></button>", "#x"), drags: false },
    { name: "an input", button: 0, clientY: 10, target: () => element("<input id=x>", "#x"), drags: false },
    { name: "a select", button: 0, clientY: 10, target: () => element("<select id=x></select>", "#x"), drags: false },
    { name: "a text area", button: 0, clientY: 10, target: () => element("<textarea id=x></textarea>", "#x"), drags: false },
    { name: "a role=button element", button: 0, clientY: 10, target: () => element("<div role='button'><b id=x>x</b></div>", "#x"), drags: false },
    { name: "an element marked data-no-drag", button: 0, clientY: 10, target: () => element("<div id=x data-no-drag></div>", "#x"), drags: false },
    { name: "deep inside data-no-drag", button: 0, clientY: 10, target: () => element("<nav data-no-drag><ul><li id=x>a</li></ul></nav>", "#x"), drags: false },
    { name: "a heading beside a button", button: 0, clientY: 10, target: () => element("<header><h1 id=x>Q</h1><button>b</button></header>", "#x"), drags: true },
    { name: "no target", button: 0, clientY: 10, target: () => null, drags: true },
  ];

  for (const c of cases) {
    it(`${c.drags ? "starts" : "does not start"} a drag: ${c.name}`, () => {
      expect(startsWindowDrag({ button: c.button, clientY: c.clientY, target: c.target() })).toBe(c.drags);
    });
  }
});
