import { useState } from "preact/hooks";
import "./mocks.css";

type TodoStatus = "done" | "in_progress" | "pending";
type Todo = { text: string; status: TodoStatus };
type ThreadItem = { kind: "user" | "agent"; text: string } | { kind: "plan"; todos: Todo[] };

/** The sample thread: task-plan snapshots appear inline between the turns. */
const THREAD: ThreadItem[] = [
  { kind: "user", text: "帮我根据实验数据写方法部分，再补上相关文献。" },
  { kind: "agent", text: "好的，我先列一个计划。" },
  {
    kind: "plan",
    todos: [
      { text: "阅读 lab-notes-2024-03.md 和 aging-65C.csv", status: "in_progress" },
      { text: "起草“2. 方法”一节", status: "pending" },
      { text: "检索并添加 3 篇相关文献", status: "pending" },
    ],
  },
  { kind: "agent", text: "数据已读完：共 24 组器件，老化温度 65 °C，持续 1000 小时。开始起草方法。" },
  {
    kind: "plan",
    todos: [
      { text: "阅读 lab-notes-2024-03.md 和 aging-65C.csv", status: "done" },
      { text: "起草“2. 方法”一节", status: "in_progress" },
      { text: "检索并添加 3 篇相关文献", status: "pending" },
    ],
  },
  { kind: "agent", text: "方法一节已写好（612 词）。接下来补充文献。" },
  {
    kind: "plan",
    todos: [
      { text: "阅读 lab-notes-2024-03.md 和 aging-65C.csv", status: "done" },
      { text: "起草“2. 方法”一节", status: "done" },
      { text: "检索并添加 3 篇相关文献", status: "done" },
    ],
  },
  { kind: "agent", text: "全部完成：方法部分已写入，并添加了 3 篇经 DOI 核实的文献。" },
];

const MARKS: Record<TodoStatus, string> = { done: "✓", in_progress: "◐", pending: "○" };

/** Design preview of task-plan cards inline in the agent thread. */
export function AgentMemoryMock() {
  const [visible, setVisible] = useState(3);
  return (
    <main class="mk-page">
      <div class="mk-thread">
        <span class="mk-badge">Mock · not wired</span>
        <h1 class="mk-title">对话流任务卡片</h1>
        {THREAD.slice(0, visible).map((item, index) =>
          item.kind === "plan" ? (
            <div key={index} class="mk-plan">
              <div class="mk-plan-head">
                任务计划 <span class="mk-plan-tool">todo_write</span>
              </div>
              {item.todos.map((todo) => (
                <div
                  key={todo.text}
                  class={`mk-todo${todo.status === "done" ? " mk-todo-done" : todo.status === "in_progress" ? " mk-todo-active" : ""}`}
                >
                  <span class="mk-mark">{MARKS[todo.status]}</span>
                  {todo.text}
                </div>
              ))}
            </div>
          ) : (
            <div key={index} class={`mk-bubble ${item.kind === "user" ? "mk-user" : "mk-bot"}`}>
              {item.text}
            </div>
          ),
        )}
        <div class="mk-quick">
          {visible < THREAD.length ? (
            <button type="button" onClick={() => setVisible((v) => v + 1)}>
              下一步 →
            </button>
          ) : (
            <button type="button" onClick={() => setVisible(3)}>
              重新播放
            </button>
          )}
        </div>
      </div>
    </main>
  );
}
