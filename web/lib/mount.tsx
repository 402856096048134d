import { render, type ComponentType } from "preact";
import { TitleBarDragRegion } from "./TitleBarDragRegion";
import "./theme.css";

/** Renders a screen into the document inside the page frame every screen shares. */
export function mountScreen(Screen: ComponentType) {
  const root = document.getElementById("app");
  if (!root) throw new Error("mountScreen: the document has no #app element");
  render(
    <>
      <TitleBarDragRegion />
      <Screen />
    </>,
    root,
  );
}
