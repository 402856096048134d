/** The confirmation before a chunk and its subsections are deleted; it has no keyboard shortcut. */
export function DeleteChunkDialog({ heading, onCancel, onConfirm }: { heading: string; onCancel: () => void; onConfirm: () => void }) {
  return (
    <div class="ed-dialog-backdrop">
      <div class="ed-dialog" role="alertdialog" aria-modal="true">
        <div class="ed-dialog-icon" aria-hidden="true">⚠</div>
        <p class="ed-dialog-text">{`Delete "${heading}"? This removes the chunk and its blocks and cannot be undone.`}</p>
        <div class="ed-dialog-buttons">
          <button type="button" class="ed-button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" class="ed-button ed-button-danger" onClick={onConfirm}>
            Delete chunk
          </button>
        </div>
      </div>
    </div>
  );
}
