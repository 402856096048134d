import { mountScreen } from "../lib/mount";
import { SimplePage } from "../pages/SimplePage";

mountScreen(() => <SimplePage heading="Your papers" />);
