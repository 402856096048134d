import { useState } from "preact/hooks";
import { SAMPLE_PERSON } from "./mockData";
import "./mocks.css";

/** The profile-card "Know Me" preview: one input, then a rich card of what was inferred. */
export function KnowMePreview() {
  const [query, setQuery] = useState("");
  const [shown, setShown] = useState(false);
  return (
    <main class="mk-page">
      <div class="mk-wrap">
        <a class="mk-back" href="/onboarding/know-me-mocks">
          ← all mocks
        </a>
        <div class="mk-center" style={{ maxWidth: "760px" }}>
          <h1 class="mk-title">一个输入，生成你的学术名片</h1>
          <form
            class="mk-input-row"
            onSubmit={(e) => {
              e.preventDefault();
              setShown(true);
            }}
          >
            <input placeholder="ORCID、谷歌学术主页或邮箱" value={query} onInput={(e) => setQuery(e.currentTarget.value)} />
            <button type="submit" class="q-button q-button-primary">
              生成名片 →
            </button>
          </form>
          {shown ? (
            <div class="mk-panel">
              <div class="mk-person">
                <div class="mk-avatar">乔</div>
                <div>
                  <h2>{SAMPLE_PERSON.nameZh}</h2>
                  <p>{SAMPLE_PERSON.institutionZh}</p>
                  <p>ORCID {SAMPLE_PERSON.orcid}</p>
                </div>
              </div>
              <div class="mk-stats">
                <div>
                  <strong>{SAMPLE_PERSON.papers}</strong>篇论文
                </div>
                <div>
                  <strong>{SAMPLE_PERSON.hIndex}</strong>h 指数
                </div>
                <div>
                  <strong>{SAMPLE_PERSON.collaborators.length}</strong>位合作者
                </div>
              </div>
              <p class="mk-section-title">研究主题</p>
              <div class="mk-topics">
                {SAMPLE_PERSON.topicsZh.map((topic) => (
                  <span key={topic} class="mk-topic">
                    {topic}
                  </span>
                ))}
              </div>
              <p class="mk-section-title">代表论文</p>
              <ul class="mk-list">
                {SAMPLE_PERSON.recentPapers.map((paper) => (
                  <li key={paper.title}>
                    {paper.title} — <em>{paper.venue}</em>, {paper.year}
                  </li>
                ))}
              </ul>
              <p class="mk-section-title">常见合作者</p>
              <p style={{ margin: 0, color: "var(--text-2)" }}>{SAMPLE_PERSON.collaborators.join("、")}</p>
              <p class="mk-section-title">推断的默认设置</p>
              <div class="mk-defaults">
                <div>
                  <span>期刊格式</span>
                  {SAMPLE_PERSON.defaults.style}
                </div>
                <div>
                  <span>写作语言</span>
                  {SAMPLE_PERSON.defaults.language}
                </div>
                <div>
                  <span>引用格式</span>
                  {SAMPLE_PERSON.defaults.citation}
                </div>
              </div>
            </div>
          ) : (
            <p class="mk-hint">输入任意一项即可，示例数据不会发送到任何地方。</p>
          )}
        </div>
      </div>
    </main>
  );
}
