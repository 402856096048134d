import type { Block } from "./model";

/** A figure, table or equation drawn inside its chunk, marked with its block id for scrolling. */
export function BlockView({ block }: { block: Block }) {
  const data = block.data;
  let body;
  if (block.blockType === "table") {
    const headers = Array.isArray(data.headers) ? (data.headers as unknown[]).map(String) : [];
    const rows = Array.isArray(data.rows) ? (data.rows as unknown[]).filter(Array.isArray).map((r) => (r as unknown[]).map(String)) : [];
    body = (
      <table class="ed-block-table">
        {headers.length ? (
          <thead>
            <tr>{headers.map((h) => <th>{h}</th>)}</tr>
          </thead>
        ) : null}
        <tbody>
          {rows.map((r) => (
            <tr>{r.map((c) => <td>{c}</td>)}</tr>
          ))}
        </tbody>
      </table>
    );
  } else if (block.blockType === "equation") {
    body = <code class="ed-block-eq">{typeof data.latex === "string" && data.latex ? data.latex : "Empty equation"}</code>;
  } else {
    body = <div class="ed-block-figure">{typeof data.sourceFile === "string" ? data.sourceFile : "No image attached"}</div>;
  }
  return (
    <figure class={`ed-block ed-block-${block.blockType}`} data-block-id={block.id}>
      {body}
      <figcaption>
        {block.label ? <strong>{block.label}</strong> : null} {block.caption}
      </figcaption>
    </figure>
  );
}
