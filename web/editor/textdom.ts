// Drawing a chunk's text with citation marks into its editable area, and reading it back.
import { citationLabel, splitCitations, type CitationIndex, type CitationSegment } from "./citations";

/** Class of every citation mark in the paper view. */
export const markClass = "q-cite";

/** The text as reading it back would give it: resolved tokens as id tokens, others as written. */
export function readBackForm(text: string, index: CitationIndex): string {
  return splitCitations(text, index)
    .map((s) => (s.kind === "text" ? s.text : s.ref ? `[[ref:${s.ref.id}]]` : s.raw))
    .join("");
}

function markElement(doc: Document, seg: Extract<CitationSegment, { kind: "cite" }>): HTMLElement {
  const mark = doc.createElement("span");
  mark.className = seg.ref ? markClass : `${markClass} ${markClass}-unresolved`;
  mark.contentEditable = "false";
  mark.textContent = citationLabel(seg);
  if (seg.ref) {
    mark.dataset.refId = seg.ref.id;
    mark.title = `Reference ${seg.ref.num} — click for details`;
  } else {
    // An unresolved mark shows no id; it keeps the token it was drawn from so editing around it loses nothing.
    mark.dataset.raw = seg.raw;
    mark.title = "Unknown reference";
  }
  return mark;
}

/** Replaces the element's content with the text, each citation token drawn as a mark. */
export function drawText(el: HTMLElement, text: string, index: CitationIndex): void {
  const doc = el.ownerDocument;
  const frag = doc.createDocumentFragment();
  for (const seg of splitCitations(text, index)) {
    frag.append(seg.kind === "text" ? doc.createTextNode(seg.text) : markElement(doc, seg));
  }
  el.replaceChildren(frag);
}

/** Reads the area's content back into text: marks become tokens, line breaks and blocks become line breaks. */
export function readBack(el: Node): string {
  let out = "";
  const walk = (node: Node) => {
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === 3) {
        out += child.nodeValue ?? "";
        continue;
      }
      if (child.nodeType !== 1) continue;
      const e = child as HTMLElement;
      if (e.tagName === "BR") {
        out += "\n";
      } else if (e.classList.contains(markClass)) {
        if (e.dataset.refId) out += `[[ref:${e.dataset.refId}]]`;
        else out += e.dataset.raw ?? e.textContent ?? "";
      } else {
        walk(e);
        if (e.tagName === "P" || e.tagName === "DIV") out += "\n";
      }
    }
  };
  walk(el);
  return out;
}

/** The text from the start of the area to a collapsed caret, as the area shows it. */
export function textBeforeCaret(el: HTMLElement, range: Range): string {
  const before = el.ownerDocument.createRange();
  before.selectNodeContents(el);
  before.setEnd(range.startContainer, range.startOffset);
  const holder = el.ownerDocument.createElement("div");
  holder.append(before.cloneContents());
  return readBack(holder);
}
