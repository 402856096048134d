import type { ComponentChildren } from "preact";

/** A plain centred page with a heading, used by screens that only show a short message. */
export function SimplePage({ heading, children }: { heading: string; children?: ComponentChildren }) {
  return (
    <main style={{ maxWidth: "640px", margin: "0 auto", padding: "96px 24px" }}>
      <h1 style={{ fontFamily: "Georgia, serif", fontWeight: 500 }}>{heading}</h1>
      {children}
      <p>
        <a href="/">Back to Quorix</a>
      </p>
    </main>
  );
}
