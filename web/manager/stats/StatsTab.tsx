// The Stats tab: what the buddy recorded day by day, as tiles, charts or a
// table over the last 7 or 30 days, and the finished tasks, each of which can
// be deleted from the statistics.
import { useEffect, useState } from 'preact/hooks';
import { listen } from '@shared/bridge';
import { DELIVERY_ICONS } from '@shared/care-icons';
import {
  formatLocaleNumber,
  formatWaterAmount,
  formatWaterOfGoal,
  ML_PER_OUNCE,
  resolveWaterUnit,
  waterConfigOf,
  type WaterConfig,
} from '@shared/duration';
import { PixelIcon, type PixelIconData } from '@shared/PixelIcon';
import { formatTimeOfDay } from '@shared/time';
import { errorText } from '../api';
import { api, appStore, useApp } from '../app-store';
import { ConfirmDialog, Segmented } from '../widgets/widgets';
import { BarChart, longDate, RoutineChart, routineState } from './charts';
import {
  bestStreak,
  countWord,
  currentStreak,
  daysSinceFirst,
  fillDays,
  focusSteps,
  formatMinutes,
  formatTaskFocus,
  niceTicks,
  sumDays,
  taskSteps,
  waterSteps,
  type DayRecord,
  type DoneTask,
  type FilledDay,
} from './model';
import './stats.css';

export const checkedBoxIcon: PixelIconData = {
  rows: ['kkkkkkkkk', 'kwwwwwwgk', 'kwwwwwggk', 'kgwwwggwk', 'kggwggwwk', 'kwgggwwwk', 'kwwgwwwwk', 'kwwwwwwwk', 'kkkkkkkkk'],
  palette: { k: '#1b1a20', w: '#ffffff', g: '#6abe30' },
};

/** The day records, fetched when shown and again on every buddy change; a failed fetch keeps the last list. */
export function useDayRecords(): DayRecord[] | null {
  const [records, setRecords] = useState<DayRecord[] | null>(null);
  useEffect(() => {
    let live = true;
    let asked = 0;
    const fetch = () => {
      const call = ++asked;
      api
        .stats()
        .then((answer) => {
          if (live && call === asked && Array.isArray(answer)) setRecords(answer as DayRecord[]);
        })
        .catch(() => {});
    };
    fetch();
    const stop = listen('buddy-changed', fetch);
    return () => {
      live = false;
      stop();
    };
  }, []);
  return records;
}

export function forgetTask(day: string, task: DoneTask | null) {
  api.buddyAction({ type: 'forgetTask', day, id: task ? task.id : null }).catch((error) => appStore.getState().toast(errorText(error), true));
}

/** A water amount in the chart's unit. */
export function waterInUnit(ml: number, w: WaterConfig): number {
  switch (resolveWaterUnit(w.unit)) {
    case 'liters':
      return ml / 1000;
    case 'glasses':
      return ml / Math.max(1, w.glassMl);
    case 'ounces':
      return ml / ML_PER_OUNCE;
  }
}

export function waterTickLabel(v: number, w: WaterConfig): string {
  const unit = resolveWaterUnit(w.unit);
  const number = formatLocaleNumber(v, 2);
  return unit === 'liters' ? `${number} L` : unit === 'ounces' ? `${number} oz` : number;
}

const browserNumber = (n: number) => new Intl.NumberFormat().format(n);
const NOT_OPEN = "Purrlocke wasn't open";

function Tile(props: { icon: PixelIconData; label: string; value: string; detail: string }) {
  return (
    <div class="stats-tile">
      <div class="stats-tile__head">
        <PixelIcon icon={props.icon} />
        <span>{props.label}</span>
      </div>
      <div class="stats-tile__value">{props.value}</div>
      <div class="stats-tile__detail">{props.detail}</div>
    </div>
  );
}

function Tiles(props: { window: FilledDay[]; all: FilledDay[]; range: number; water: WaterConfig }) {
  const t = sumDays(props.window);
  const focused = (d: FilledDay) => d.focusRounds > 0;
  const streak = currentStreak(props.all, focused);
  const best = bestStreak(props.all, focused);
  const noRoutine = t.routinesPlanned === 0;
  return (
    <div class="stats-tiles">
      <Tile icon={DELIVERY_ICONS.tomato} label="Focus time" value={formatMinutes(t.focusMinutes)} detail={countWord(t.focusRounds, 'round')} />
      <Tile icon={DELIVERY_ICONS.tomato} label="Focus streak" value={countWord(streak, 'day')} detail={`Best ${countWord(best, 'day')}`} />
      <Tile
        icon={DELIVERY_ICONS.drop}
        label="Water a day"
        value={t.tracked > 0 ? formatWaterAmount(t.waterMl / t.tracked, props.water) : 'None yet'}
        detail={`Goal met on ${t.waterDays} of ${props.range} days`}
      />
      <Tile
        icon={DELIVERY_ICONS.sun}
        label="Routines"
        value={noRoutine ? 'Off' : `${t.routinesDone} of ${t.routinesPlanned}`}
        detail={noRoutine ? 'Turn one on in Today' : 'finished'}
      />
      <Tile icon={DELIVERY_ICONS.bell} label="Reminders" value={browserNumber(t.remindersDone)} detail="done" />
      <Tile icon={checkedBoxIcon} label="Tasks done" value={browserNumber(t.tasksDone)} detail="checked off" />
    </div>
  );
}

function Charts(props: { window: FilledDay[]; period: string; water: WaterConfig }) {
  const { window: days, period, water } = props;
  const t = sumDays(days);
  const unit = resolveWaterUnit(water.unit);
  const focus = days.map((d) => d.focusMinutes);
  const drunk = days.map((d) => waterInUnit(d.waterMl, water));
  const goalMl = days[days.length - 1]?.waterGoalMl ?? 0;
  const goal = waterInUnit(goalMl, water);
  const tasks = days.map((d) => d.tasksDone);
  return (
    <div class="stats-charts">
      <section class="stats-chart stats-chart--wide">
        <h2>Focus time per day</h2>
        <BarChart
          days={days}
          values={focus}
          ticks={niceTicks(Math.max(0, ...focus), focusSteps)}
          tickLabel={formatMinutes}
          series="focus"
          summary={`Focus time per day over ${period}: ${formatMinutes(t.focusMinutes)} in total.`}
          tipValue={(d) => (d.missing ? 'No record' : formatMinutes(d.focusMinutes))}
          tipLine={(d) => (d.missing ? NOT_OPEN : countWord(d.focusRounds, 'round'))}
        />
      </section>
      <section class="stats-chart">
        <h2>{unit === 'glasses' ? 'Glasses of water per day' : 'Water per day'}</h2>
        <BarChart
          days={days}
          values={drunk}
          ticks={niceTicks(Math.max(goal, ...drunk), waterSteps[unit])}
          tickLabel={(v) => waterTickLabel(v, water)}
          series="water"
          noHighest
          goal={{ value: goal, label: `Goal ${formatWaterAmount(goalMl, water)}` }}
          summary={`Water per day over ${period}: the goal was met on ${t.waterDays} days.`}
          tipValue={(d) => (d.missing ? 'No record' : formatWaterOfGoal(d.waterMl, d.waterGoalMl, water))}
          tipLine={(d) => (d.missing ? NOT_OPEN : d.waterMl >= d.waterGoalMl ? 'Goal met' : 'Goal not met')}
        />
      </section>
      <section class="stats-chart">
        <h2>Routines</h2>
        <RoutineChart days={days} summary={`Routines over ${period}: ${t.routinesDone} of ${t.routinesPlanned} finished.`} />
      </section>
      <section class="stats-chart">
        <h2>Tasks done per day</h2>
        <BarChart
          days={days}
          values={tasks}
          ticks={niceTicks(Math.max(0, ...tasks), taskSteps)}
          tickLabel={browserNumber}
          series="tasks"
          summary={`Tasks done per day over ${period}: ${t.tasksDone} in total.`}
          tipValue={(d) => (d.missing ? 'No record' : countWord(d.tasksDone, 'task'))}
          tipLine={(d) => (d.missing ? NOT_OPEN : countWord(d.tasksDone, 'task'))}
        />
      </section>
    </div>
  );
}

function DayTable({ window: days, water }: { window: FilledDay[]; water: WaterConfig }) {
  const rows = [...days].reverse();
  return (
    <table class="stats-table">
      <thead>
        <tr>
          {['Day', 'Focus', 'Rounds', 'Water', 'Morning', 'Evening', 'Reminders', 'Tasks'].map((h) => (
            <th key={h} scope="col">
              {h}
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {rows.map((d) => (
          <tr key={d.day} class={d.missing ? 'is-missing' : undefined}>
            <th scope="row">{longDate(d.day)}</th>
            {d.missing ? (
              <td colSpan={7} class="stats-table__missing">
                {NOT_OPEN}
              </td>
            ) : (
              <>
                <td>{formatMinutes(d.focusMinutes)}</td>
                <td>{d.focusRounds}</td>
                <td>{formatWaterOfGoal(d.waterMl, d.waterGoalMl, water)}</td>
                <td>{routineState(d.morning)}</td>
                <td>{routineState(d.evening)}</td>
                <td>{d.remindersDone}</td>
                <td>{d.tasksDone}</td>
              </>
            )}
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function TaskLog(props: { window: FilledDay[]; period: string; onForget: (day: string, task: DoneTask | null) => void }) {
  const days = props.window.filter((d) => d.tasksDone > 0).reverse();
  return (
    <section class="stats-log">
      <h2>Tasks done</h2>
      {days.length === 0 && <p class="stats-muted">No tasks checked off over {props.period}.</p>}
      {days.map((d) => {
        const unknown = Math.max(0, d.tasksDone - d.tasks.length);
        return (
          <div class="stats-log__day" key={d.day}>
            <div class="stats-log__head">
              <span>{longDate(d.day)}</span>
              <span class="stats-muted">{countWord(d.tasksDone, 'task')}</span>
            </div>
            <ul>
              {d.tasks.map((task) => {
                const note = formatTaskFocus(task);
                return (
                  <li class="stats-log__row" key={task.id}>
                    <span class="stats-log__text" title={task.text}>
                      {task.text}
                    </span>
                    {note && <span class="stats-log__note">{note}</span>}
                    {task.doneAt > 0 && <span class="stats-log__time">{formatTimeOfDay(task.doneAt)}</span>}
                    <button
                      type="button"
                      class="stats-log__delete"
                      title="Delete from Stats"
                      aria-label={`Delete from Stats: ${task.text}`}
                      onClick={() => props.onForget(d.day, task)}
                    >
                      ×
                    </button>
                  </li>
                );
              })}
              {Array.from({ length: unknown }, (_, i) => (
                <li class="stats-log__row stats-muted" key={`unknown-${i}`} title="Checked off before Purrlocke kept each task's details">
                  <span class="stats-log__text">A task (no details kept)</span>
                  <button
                    type="button"
                    class="stats-log__delete"
                    title="Delete from Stats"
                    aria-label="Delete from Stats: a task with no details kept"
                    onClick={() => props.onForget(d.day, null)}
                  >
                    ×
                  </button>
                </li>
              ))}
            </ul>
          </div>
        );
      })}
    </section>
  );
}

export function ForgetTaskDialog(props: { day: string; task: DoneTask | null; onCancel: () => void; onDelete: () => void }) {
  return (
    <ConfirmDialog
      title="Delete from Stats?"
      label="Delete from Stats"
      className="forget-dialog"
      confirmText="Delete"
      onConfirm={props.onDelete}
      onCancel={props.onCancel}
    >
      <p>
        {props.task ? `“${props.task.text}”` : 'This task'} will no longer count as done on {longDate(props.day)}. This can’t be undone.
      </p>
    </ConfirmDialog>
  );
}

export function StatsTab() {
  const records = useDayRecords();
  const water = waterConfigOf(useApp((s) => s.settings?.water));
  const [range, setRange] = useState<7 | 30>(7);
  const [view, setView] = useState<'charts' | 'table'>('charts');
  const [forget, setForget] = useState<{ day: string; task: DoneTask | null } | null>(null);

  if (records === null) return <div class="stats" />;
  if (records.length === 0) {
    return (
      <div class="stats stats--empty">
        <p>Your stats start with your first focus round, glass of water, task or routine.</p>
        <button type="button" class="ase-btn ase-btn--primary" onClick={() => appStore.getState().setTab('today')}>
          Go to Today
        </button>
      </div>
    );
  }

  const lastDay = records[records.length - 1].day;
  const period = `the last ${range} days`;
  const window = fillDays(records, lastDay, range);
  const all = fillDays(records, lastDay, daysSinceFirst(records, lastDay));
  return (
    <div class="stats">
      <div class="stats-filters">
        <Segmented
          label="Range"
          value={range}
          options={[
            { value: 7, label: '7 days' },
            { value: 30, label: '30 days' },
          ]}
          onChange={(v) => setRange(v as 7 | 30)}
        />
        <Segmented
          label="Show as"
          value={view}
          options={[
            { value: 'charts', label: 'Charts' },
            { value: 'table', label: 'Table' },
          ]}
          onChange={(v) => setView(v as 'charts' | 'table')}
        />
      </div>
      <Tiles window={window} all={all} range={range} water={water} />
      {view === 'charts' ? <Charts window={window} period={period} water={water} /> : <DayTable window={window} water={water} />}
      <TaskLog window={window} period={period} onForget={(day, task) => setForget({ day, task })} />
      {forget && (
        <ForgetTaskDialog
          day={forget.day}
          task={forget.task}
          onCancel={() => setForget(null)}
          onDelete={() => {
            setForget(null);
            forgetTask(forget.day, forget.task);
          }}
        />
      )}
    </div>
  );
}
