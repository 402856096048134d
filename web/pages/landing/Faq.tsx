import { useState } from "preact/hooks";

/** The questions and answers of the FAQ section. */
export const FAQ_ENTRIES: readonly { question: string; answer: string }[] = [
  {
    question: "Does Quorix write the paper for me?",
    answer:
      "No. You steer every section: Quorix drafts and revises what you ask for, shows each change as it happens, and asks before anything destructive. The judgment stays yours.",
  },
  {
    question: "Where do the citations come from?",
    answer:
      "Every reference is resolved against its DOI and shown with its source, so you can check it in one click. Quorix never invents a reference it cannot verify.",
  },
  {
    question: "Can I work with my own data and figures?",
    answer:
      "Yes. Link a project folder or upload files; Quorix reads your tables, notes and figures and turns them into methods, results and captions you can edit.",
  },
  {
    question: "Which formats can I export?",
    answer: "PDF through journal and thesis templates, Word, and Markdown. Your paper is never locked in.",
  },
  {
    question: "How do I get access?",
    answer:
      "Quorix is in private beta. Apply for early access and we will send you an invite code as places open up.",
  },
];

/** Collapsible questions; a click on a question opens or closes its answer. */
export function Faq() {
  const [open, setOpen] = useState<Set<number>>(() => new Set());
  const toggle = (index: number) =>
    setOpen((current) => {
      const next = new Set(current);
      if (next.has(index)) next.delete(index);
      else next.add(index);
      return next;
    });
  return (
    <div class="faq-list">
      {FAQ_ENTRIES.map((entry, index) => {
        const isOpen = open.has(index);
        return (
          <div key={entry.question} class={`faq-item${isOpen ? " faq-open" : ""}`}>
            <button type="button" class="faq-question" aria-expanded={isOpen} onClick={() => toggle(index)}>
              <span>{entry.question}</span>
              <svg class="faq-chevron" width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
                <path d="M4 6l4 4 4-4" fill="none" stroke="currentColor" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round" />
              </svg>
            </button>
            {isOpen ? <p class="faq-answer">{entry.answer}</p> : null}
          </div>
        );
      })}
    </div>
  );
}
