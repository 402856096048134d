import { Fragment } from "preact";
import { useState } from "preact/hooks";
import { SAMPLE_PERSON } from "./mockData";
import "./mocks.css";

/** The scripted questions of the conversational preview, each with its quick replies. */
const QUESTIONS = [
  { key: "name", label: "姓名", ask: "你好！我是 Quorix。先认识一下——怎么称呼你？", replies: ["乔琳", "Lin Qiao"] },
  { key: "institution", label: "单位", ask: "你在哪个机构做研究？", replies: [SAMPLE_PERSON.institutionZh, "其他机构"] },
  { key: "field", label: "研究方向", ask: "最近主要在研究什么方向？", replies: ["钙钛矿太阳能电池的热稳定性", "薄膜沉积工艺"] },
  { key: "journal", label: "目标期刊", ask: "这篇论文打算投哪本期刊？", replies: ["Nature Energy", "Advanced Materials", "还没想好"] },
  { key: "style", label: "写作偏好", ask: "最后一个问题：你希望我写得更简洁，还是更详尽？", replies: ["简洁有力", "详尽严谨"] },
] as const;

/** The conversational "Know Me" preview: questions in a chat, the profile filling in beside it. */
export function KnowMeConversation() {
  const [answers, setAnswers] = useState<string[]>([]);
  const current = QUESTIONS[answers.length];
  return (
    <main class="mk-page">
      <div class="mk-wrap">
        <a class="mk-back" href="/onboarding/know-me-mocks">
          ← all mocks
        </a>
        <h1 class="mk-title">认识你 · 对话式</h1>
        <div class="mk-split">
          <div class="mk-chat" role="log">
            {QUESTIONS.slice(0, answers.length + 1).map((q, i) => (
              <Fragment key={q.key}>
                <div class="mk-bubble mk-bot">
                  {q.ask}
                </div>
                {answers[i] ? (
                  <div class="mk-bubble mk-user">{answers[i]}</div>
                ) : null}
              </Fragment>
            ))}
            {current ? (
              <div class="mk-quick">
                {current.replies.map((reply) => (
                  <button key={reply} type="button" onClick={() => setAnswers((a) => [...a, reply])}>
                    {reply}
                  </button>
                ))}
              </div>
            ) : (
              <>
                <div class="mk-bubble mk-bot">好的，我已经了解你了。右侧是你的研究档案，随时可以修改。</div>
                <div class="mk-quick">
                  <button type="button" onClick={() => setAnswers([])}>
                    重新开始
                  </button>
                </div>
              </>
            )}
          </div>
          <aside class="mk-side mk-panel">
            <p class="mk-section-title" style={{ marginTop: 0 }}>
              研究档案
            </p>
            {QUESTIONS.map((q, i) => (
              <div key={q.key} class="mk-field">
                <span>{q.label}</span>
                {answers[i] ?? <em class="mk-pending">等待回答…</em>}
              </div>
            ))}
          </aside>
        </div>
      </div>
    </main>
  );
}
