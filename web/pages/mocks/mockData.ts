/** Fixed sample data of the design previews; nothing here comes from the service. */

export const KNOW_ME_APPROACHES = [
  {
    slug: "minimal",
    title: "A+C · Minimal + Academic Card",
    pitch: "One input (ORCID / Scholar / email) or file drop. System hydrates everything into a gorgeous academic profile card.",
    badge: "Recommended",
  },
  {
    slug: "conversation",
    title: "B · Conversational",
    pitch: "Quorix asks 3-5 questions in a chat flow. Profile builds up on the sidebar as you answer.",
    badge: "Most natural",
  },
  {
    slug: "preview",
    title: "C · Profile Card",
    pitch: "One input, then a rich academic card with topics, papers, collaborators, and inferred defaults.",
    badge: "Most visual",
  },
] as const;

export const SAMPLE_PERSON = {
  name: "Dr. Lin Qiao",
  nameZh: "乔琳 博士",
  institution: "Department of Materials Science, Tsinghua University",
  institutionZh: "清华大学 材料科学与工程系",
  orcid: "0000-0002-1825-0097",
  hIndex: 17,
  papers: 42,
  topics: ["Perovskite solar cells", "Thermal stability", "Thin-film deposition", "Defect passivation", "In-situ XRD", "Machine learning for materials"],
  topicsZh: ["钙钛矿太阳能电池", "热稳定性", "薄膜沉积", "缺陷钝化", "原位 X 射线衍射", "材料机器学习"],
  recentPapers: [
    { title: "Suppressing thermal drift in mixed-cation perovskite cells", venue: "Nature Energy", year: 2025 },
    { title: "Ligand engineering for defect passivation at grain boundaries", venue: "Advanced Materials", year: 2024 },
    { title: "In-situ XRD tracking of phase segregation under illumination", venue: "Joule", year: 2023 },
  ],
  collaborators: ["Wei Zhang", "Sara Okafor", "Miguel Ortega", "Hana Kim"],
  defaults: { style: "Nature", language: "English (US)", citation: "Numbered [1]" },
};

export const LOOKUP_STEPS = [
  "Resolving ORCID 0000-0002-1825-0097 …",
  "Found 42 works · fetching titles and venues",
  "Reading abstracts of the 10 most cited papers",
  "Clustering research topics",
  "Inferring preferred journal style and citation format",
  "Profile ready",
];
