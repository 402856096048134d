import { mountScreen } from "../lib/mount";
import { Editor } from "./Editor";

mountScreen(() => <Editor />);
