import { mountScreen } from "../../lib/mount";
import { NotFound } from "./NotFound";

mountScreen(() => <NotFound />);
