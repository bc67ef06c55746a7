// The settings pages that edit fields of the settings record.
import { captureHotkeyText, deviceWord, hideHotkeyText, isMac, systemWord, trayWord } from '@shared/platform';
import { noUpdatesSentence } from '../about/AboutPage';
import { api, openPlace, useApp } from '../app-store';
import { questSound } from '../seams';
import type { Settings } from '../types';
import { usePlatformFeatures } from './features';
import { ChoiceRow, FieldRow, SettingsGroup, ToggleRow, VolumeSlider } from './rows';

export interface PageProps {
  settings: Settings;
  update: (patch: Partial<Settings>) => void;
}

// A copy that downloads and installs its own updates offers the automatic
// check; a package manager's copy checks only, and one that never checks
// says why in About's words, with no switch.
function UpdatesGroup({ settings, update }: PageProps) {
  const road = usePlatformFeatures().updates;
  const status = useApp((s) => s.update);
  if (road === 'self' || road === 'package')
    return (
      <SettingsGroup title="Updates">
        <ToggleRow
          label="Check for updates automatically"
          checked={settings.autoUpdate}
          onChange={(autoUpdate) => update({ autoUpdate })}
          description={
            road === 'self'
              ? 'Every few hours Purrlocke asks its update server for a new version and downloads it in the background. It installs when you restart or quit Purrlocke. Nothing about you or your pets is sent.'
              : "Every few hours Purrlocke asks its update server for a new version and says in About when one is out; your system's package manager installs it. Nothing about you or your pets is sent."
          }
        />
      </SettingsGroup>
    );
  const sentence =
    noUpdatesSentence(status) ??
    (road === 'elsewhere' ? 'Purrlocke gets its updates from where you installed it.' : "This build of Purrlocke doesn't update itself.");
  return (
    <SettingsGroup title="Updates">
      <p class="settings-updates">{sentence}</p>
    </SettingsGroup>
  );
}

export function GeneralSettings({ settings, update }: PageProps) {
  return (
    <>
      <SettingsGroup title="Appearance">
        <ChoiceRow
          label="Theme"
          name="theme"
          value={settings.theme}
          options={[
            { value: 'system', label: `Match ${systemWord}` },
            { value: 'light', label: 'Default' },
            { value: 'dark', label: 'Dark' },
          ]}
          onChange={(theme) => update({ theme })}
        />
      </SettingsGroup>
      <SettingsGroup title="Startup">
        <ToggleRow label="Launch at login" checked={settings.launchAtLogin} onChange={(launchAtLogin) => update({ launchAtLogin })} />
        {isMac && (
          <ToggleRow
            label="Show in the Dock while this window is open"
            checked={settings.showDockIcon}
            onChange={(showDockIcon) => update({ showDockIcon })}
          />
        )}
      </SettingsGroup>
      <SettingsGroup title="Battery">
        <ToggleRow
          label="Save power on battery (and in Power Saver mode)"
          checked={settings.energySaver}
          onChange={(energySaver) => update({ energySaver })}
          description={`Pets slow to 30 frames a second and the ${trayWord} summary updates every 15 seconds instead of 5.`}
        />
      </SettingsGroup>
      <UpdatesGroup settings={settings} update={update} />
    </>
  );
}

export function PetsSettings({ settings, update }: PageProps) {
  const tip = isMac
    ? 'Tip: Option-scroll or pinch over a pet to resize it. Drag a pet up to the menu bar to have it walk there. Right-click a pet for more.'
    : 'Tip: Ctrl-scroll or Alt-scroll over a pet to resize it. Right-click a pet for more.';
  return (
    <>
      <SettingsGroup title="Movement">
        <ToggleRow label="Wander around" checked={settings.wander} onChange={(wander) => update({ wander })} />
        <ChoiceRow
          label="Activity"
          name="activity"
          value={settings.activity}
          options={[
            { value: 'calm', label: 'Calm' },
            { value: 'normal', label: 'Normal' },
            { value: 'lively', label: 'Lively' },
          ]}
          onChange={(activity) => update({ activity })}
        />
        <ChoiceRow
          label="Walk speed"
          name="speed"
          value={settings.walkSpeed}
          options={[
            { value: 'slow', label: 'Slow' },
            { value: 'normal', label: 'Normal' },
            { value: 'fast', label: 'Fast' },
          ]}
          onChange={(walkSpeed) => update({ walkSpeed })}
        />
        <ToggleRow
          label="Gravity"
          checked={settings.gravity}
          onChange={(gravity) => update({ gravity })}
          description="Dropped pets fall to the bottom of the screen."
        />
      </SettingsGroup>
      <SettingsGroup title="Care">
        <ToggleRow
          label="Pets get hungry, tired and bored"
          checked={settings.care}
          onChange={(care) => update({ care })}
          description="Needs only change a pet's mood: they never get sick or run away, and time at home is restful. Feed and play from the card; stroke a pet with the cursor to pet it."
        />
        <ChoiceRow
          label="Pace"
          name="pace"
          child
          disabled={!settings.care}
          value={settings.carePace}
          options={[
            { value: 'relaxed', label: 'Relaxed' },
            { value: 'normal', label: 'Normal' },
            { value: 'demanding', label: 'Demanding' },
          ]}
          onChange={(carePace) => update({ carePace })}
        />
      </SettingsGroup>
      <SettingsGroup title="Card" note={tip}>
        <ToggleRow
          label="Show a card when the cursor rests on a pet"
          checked={settings.hoverCard}
          onChange={(hoverCard) => update({ hoverCard })}
        />
      </SettingsGroup>
    </>
  );
}

export function QuestSettings({ settings, update }: PageProps) {
  const commitVolume = (questVolume: number) => {
    update({ questVolume });
    const engine = questSound.engine;
    if (engine) {
      engine.enabled = true;
      engine.volume = questVolume / 100;
      engine.preview('hit');
    }
  };
  return (
    <SettingsGroup title="Quest mode">
      <ToggleRow
        label="Quest mode"
        checked={settings.quest}
        onChange={(quest) => update({ quest })}
        description="Pets earn gold, level up and go adventuring."
      />
      <ToggleRow
        label="Sound effects"
        child
        disabled={!settings.quest}
        checked={settings.questSound}
        onChange={(questSound) => update({ questSound })}
      />
      <FieldRow
        label="Volume"
        child
        disabled={!settings.quest || !settings.questSound}
        control={() => (
          <VolumeSlider value={settings.questVolume} disabled={!settings.quest || !settings.questSound} onCommit={commitVolume} />
        )}
      />
    </SettingsGroup>
  );
}

const shortcutError = (error: string | null) => (error ? `Purrlocke couldn't take this shortcut. ${error}` : null);

function KeyCap({ text }: { text: string }) {
  return <kbd class="settings-key">{text}</kbd>;
}

export function ShortcutsSettings({ settings, update }: PageProps) {
  const hotkeyError = useApp((s) => s.run.hotkeyError);
  const captureHotkeyError = useApp((s) => s.run.captureHotkeyError);
  // A session without global shortcuts says why at the top of the page (see
  // the page blurbs); the switches show as off, greyed, and keep their
  // stored values for a session that has shortcuts.
  const unavailable = useApp((s) => s.run.shortcutsUnavailable);
  const aside = (text: string) => (unavailable ? <span class="ase-note settings-row__off">Off in this session</span> : <KeyCap text={text} />);
  return (
    <SettingsGroup title="From any app">
      <ToggleRow
        label="Hide or show pets"
        disabled={!!unavailable}
        checked={!unavailable && settings.hideHotkey}
        onChange={(hideHotkey) => update({ hideHotkey })}
        aside={aside(hideHotkeyText)}
        description="Hide and Pause are remembered the next time Purrlocke starts."
        error={unavailable ? null : shortcutError(hotkeyError)}
      />
      <ToggleRow
        label="Open Quick capture"
        disabled={!!unavailable}
        checked={!unavailable && settings.captureHotkey}
        onChange={(captureHotkey) => update({ captureHotkey })}
        aside={aside(captureHotkeyText)}
        description={
          <>
            Type a task, <code>5 min tea</code>, <code>15:00 call Robin</code>, <code>330 ml</code> or <code>note: …</code>; Tab
            switches what it becomes.
          </>
        }
        error={unavailable ? null : shortcutError(captureHotkeyError)}
      />
    </SettingsGroup>
  );
}

export const noCrashReportsSentence = "This build of Purrlocke doesn't send crash reports.";

export function PrivacySettings({ settings, update }: PageProps) {
  const features = usePlatformFeatures();
  // Under XWayland only its own apps' windows are seen.
  const xwaylandOnly = useApp((s) => s.desktop.fullScreenApps) === 'xwayland';
  return (
    <>
      {features.captureExclusion && (
        <SettingsGroup title="Screen sharing">
          <ToggleRow
            label="Hide pets from screen sharing and recordings"
            checked={settings.hideFromCapture}
            onChange={(hideFromCapture) => update({ hideFromCapture })}
            description="Works with most screen sharing and recording apps."
          />
        </SettingsGroup>
      )}
      {features.callDetection && (
        <SettingsGroup title="Calls" note="Purrlocke only checks whether an app is using the microphone; it never listens.">
          <ToggleRow
            label="Stay quiet during calls"
            checked={settings.quietCalls}
            onChange={(quietCalls) => update({ quietCalls })}
            description="No bubbles, notifications or chimes while the microphone is in use."
          />
          <ToggleRow label="Hide pets during calls" checked={settings.hideInCalls} onChange={(hideInCalls) => update({ hideInCalls })} />
        </SettingsGroup>
      )}
      {features.fullScreenDetection && (
        <SettingsGroup
          title="Full screen"
          note={
            xwaylandOnly
              ? "In this Wayland session only full-screen apps running through XWayland hide the pets: Purrlocke can't see a Wayland app in full screen."
              : undefined
          }
        >
          <ToggleRow
            label="Hide pets in full-screen apps"
            checked={settings.hideInFullScreen}
            onChange={(hideInFullScreen) => update({ hideInFullScreen })}
          />
        </SettingsGroup>
      )}
      <SettingsGroup title="Crash reports">
        {features.crashReports ? (
          <ToggleRow
            label="Send crash reports"
            checked={settings.crashReports}
            onChange={(crashReports) => update({ crashReports })}
            description="If Purrlocke crashes, it sends where in its code the crash happened, with its version and your system's, so it can be fixed. Nothing is sent otherwise, and nothing that names you."
          />
        ) : (
          // A copy with no endpoint has nowhere to send them: no switch that changes nothing.
          <p class="settings-sentence">{noCrashReportsSentence}</p>
        )}
      </SettingsGroup>
    </>
  );
}

interface SysmonConfig {
  enabled: boolean;
  trayLine: boolean;
  refreshSecs: number;
  temperature: 'system' | 'celsius' | 'fahrenheit';
}

export function SystemSettings({ settings, update }: PageProps) {
  const sysmon = settings.sysmon as unknown as SysmonConfig;
  const edit = (change: Partial<SysmonConfig>) => update({ sysmon: { ...settings.sysmon, ...change } });
  const permission = isMac ? 'No macOS permission is needed.' : 'No permission is needed.';
  return (
    <SettingsGroup
      title="Readings"
      note={`Readings stay on this ${deviceWord}, and nothing is measured while it's off. ${permission}`}
    >
      <ToggleRow
        label="Show readings in the System tab"
        checked={!!sysmon.enabled}
        onChange={(enabled) => edit({ enabled })}
        description="CPU, temperatures, memory, disk, network and battery."
      />
      <ToggleRow
        label={isMac ? 'Show a summary in the menu bar' : 'Show a summary in the tray menu'}
        child
        disabled={!sysmon.enabled}
        checked={!!sysmon.trayLine}
        onChange={(trayLine) => edit({ trayLine })}
        description="Updates every 5 seconds, or every 15 on battery."
      />
      <ChoiceRow
        label="Temperature"
        name="temperature"
        child
        disabled={!sysmon.enabled}
        value={sysmon.temperature ?? 'system'}
        options={[
          { value: 'system', label: `Match ${systemWord}` },
          { value: 'celsius', label: 'Celsius' },
          { value: 'fahrenheit', label: 'Fahrenheit' },
        ]}
        onChange={(temperature) => edit({ temperature })}
      />
    </SettingsGroup>
  );
}

export function CodexSettings({ settings }: PageProps) {
  const codexDir = useApp((s) => s.codexDir);
  const hidden = settings.hiddenCodex.length;
  const path = codexDir ?? '~/.codex/pets';
  const open = () => openPlace('codex-folder');
  return (
    <SettingsGroup title="Folder" note="Purrlocke looks in this folder again whenever this window comes to the front.">
      <FieldRow
        label="Location"
        control={() => (
          <div class="settings-folder">
            <code class="settings-folder__path" title={path}>
              {path}
            </code>
            <button type="button" class="ase-btn" onClick={open}>
              Open
            </button>
            <button type="button" class="ase-btn" onClick={() => void api.rescan().catch(() => {})}>
              Rescan
            </button>
          </div>
        )}
      />
      {hidden > 0 && (
        <FieldRow
          label="Hidden"
          control={() => (
            <button type="button" class="ase-btn" onClick={() => void api.showHiddenCodex().catch(() => {})}>
              {hidden === 1 ? 'Show 1 hidden Codex pet' : `Show ${hidden} hidden Codex pets`}
            </button>
          )}
        />
      )}
    </SettingsGroup>
  );
}
