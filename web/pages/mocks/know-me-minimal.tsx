import { mountScreen } from "../../lib/mount";
import { SimplePage } from "../SimplePage";

mountScreen(() => <SimplePage heading="Know me — minimal" />);
