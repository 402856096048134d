import { useEffect, useRef, useState } from "preact/hooks";

/** The command that installs the command-line client. */
export const INSTALL_COMMAND = "curl -fsSL https://get.quorix.app/cli | sh";
/** How long "Copied!" stays. */
export const COPIED_MS = 2000;

async function copyText(text: string): Promise<void> {
  if (navigator.clipboard?.writeText) {
    await navigator.clipboard.writeText(text);
    return;
  }
  // Pages outside a secure context have no async clipboard; the selection copy still works there.
  const area = document.createElement("textarea");
  area.value = text;
  document.body.appendChild(area);
  area.select();
  document.execCommand("copy");
  area.remove();
}

/** The install command that copies itself on a click, and the first commands to run. */
export function InstallBox() {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const copy = async () => {
    try {
      await copyText(INSTALL_COMMAND);
    } catch (error) {
      console.warn("[InstallBox] copy failed", error);
      return;
    }
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };
  return (
    <div class="install">
      <button type="button" class="install-box" onClick={copy}>
        <code>
          <span class="install-prompt">$</span> {INSTALL_COMMAND}
        </code>
        <span class="install-label">{copied ? "Copied!" : "Click to copy"}</span>
      </button>
      <p class="install-then">Then log in and start writing:</p>
      <pre class="install-examples">
        <code>
          <span class="install-prompt">$</span> quorix login{"\n"}
          <span class="install-prompt">$</span> quorix new "My first paper"{"\n"}
          <span class="install-prompt">$</span> quorix chat &lt;paper-id&gt; "Draft the introduction from my notes"
        </code>
      </pre>
    </div>
  );
}
