import { mountScreen } from "../lib/mount";
import { SimplePage } from "../pages/SimplePage";

mountScreen(() => <SimplePage heading="Approve CLI sign-in" />);
