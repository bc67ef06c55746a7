// The About tab: the program's icon, version and update state, where pets
// come from, credits and the disclaimer.
import { errorText } from '../api';
import { api, appStore, openPlace, useApp } from '../app-store';
import type { UpdateStatus } from '../types';
import { AppIcon, Separator } from '../widgets/widgets';
import { credits } from './credits';

const check = () => void api.checkUpdates().catch(() => {});
const install = () => api.installUpdate().catch((e) => appStore.getState().toast(errorText(e), true));
const open = (target: string) => () => openPlace(target);

function Link({ target, children }: { target: string; children: string }) {
  return (
    <button type="button" class="ase-link" onClick={open(target)}>
      {children}
    </button>
  );
}

// Where copies that don't update themselves get their updates.
const updateSources: Record<string, string> = { flatpak: 'Flatpak', snap: 'Snap' };

/** Why this copy never checks, for a status that says so; null for the others. */
export function noUpdatesSentence(update: UpdateStatus): string | null {
  if (update.state === 'disabled') return "This build of Purrlocke doesn't update itself.";
  if (update.state !== 'external') return null;
  const source = updateSources[String(update.source ?? '')];
  return source ? `Purrlocke gets its updates from ${source}, where you installed it.` : 'Purrlocke gets its updates from where you installed it.';
}

export function UpdateStatusLine() {
  const update = useApp((s) => s.update) as { state: string; [key: string]: unknown };
  const text = (key: string) => String(update[key] ?? '');
  switch (update.state) {
    case 'checking':
      return <p class="about__update">Checking for updates…</p>;
    case 'downloading': {
      const percent = update.percent;
      return (
        <p class="about__update">
          {`Downloading Purrlocke ${text('version')}…`}
          {percent !== null && percent !== undefined ? ` ${percent}%` : ''}
        </p>
      );
    }
    case 'installing':
      return <p class="about__update">{`Installing Purrlocke ${text('version')}…`}</p>;
    case 'ready':
      return (
        <>
          <p class="about__update">
            {`Purrlocke ${text('version')} is ready.`}{' '}
            <button type="button" class="ase-btn" onClick={install}>
              Restart to Update
            </button>
          </p>
          {text('notes') !== '' && <p class="ase-note about__notes">{text('notes')}</p>}
        </>
      );
    case 'upToDate':
      return (
        <p class="about__update">
          Purrlocke is up to date.{' '}
          <button type="button" class="ase-link" onClick={check}>
            Check again
          </button>
        </p>
      );
    case 'failed':
      return (
        <p class="about__update">
          {text('error')}{' '}
          <button type="button" class="ase-link" onClick={check}>
            Try again
          </button>
        </p>
      );
    case 'available':
      return (
        <>
          <p class="about__update">
            {`Purrlocke ${text('version')} is available. Update it with your system's package manager.`}{' '}
            <button type="button" class="ase-link" onClick={check}>
              Check again
            </button>
          </p>
          {text('notes') !== '' && <p class="ase-note about__notes">{text('notes')}</p>}
        </>
      );
    case 'external':
    case 'disabled':
      return <p class="about__update">{noUpdatesSentence(update)}</p>;
  }
  return (
    <p class="about__update">
      <button type="button" class="ase-btn" onClick={check}>
        Check for Updates
      </button>
    </p>
  );
}

export function AboutPage() {
  const version = useApp((s) => s.version);
  const galleryName = useApp((s) => s.gallery.name);
  return (
    <div class="about ase-scroll">
      <div class="about__hero">
        <AppIcon size={96} />
        <div>
          <h1>Purrlocke</h1>
          <p class="muted">{`Version ${version}`}</p>
          <p>Little companions that wander your desktop.</p>
          <UpdateStatusLine />
        </div>
      </div>
      <Separator>Pets</Separator>
      <p>
        Purrlocke plays Codex pet packages (pet.json + spritesheet). Each pet belongs to the person who made it —{' '}
        <Link target="gallery-site">{`find more on ${galleryName} ↗`}</Link>
      </p>
      {credits.length > 0 && (
        <>
          <Separator>Credits</Separator>
          {credits.map((credit) => (
            <p key={credit.id}>
              {credit.parts.map((part, i) =>
                typeof part === 'string' ? part : <Link key={i} target={part.target}>{part.text}</Link>,
              )}
            </p>
          ))}
        </>
      )}
      <p class="ase-note">{`Purrlocke is not affiliated with Aseprite, OpenAI or ${galleryName}.`}</p>
    </div>
  );
}
