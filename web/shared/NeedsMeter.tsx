// One need meter: icon, label, a segmented track with its fill and the
// band of a previewed change, and the number.
import './care.css';
import { LOW_LOOK, NEED_LOOK, meterValues, type NeedKind } from './care';
import { PixelIcon } from './PixelIcon';

export function NeedsMeter({
  kind,
  value,
  compact = false,
  change = 0,
}: {
  kind: NeedKind;
  value: number;
  compact?: boolean;
  change?: number;
}) {
  const look = NEED_LOOK[kind];
  const { shown, target, low } = meterValues(value, change);
  const fill = low ? LOW_LOOK.fill : look.fill;
  const light = low ? LOW_LOOK.light : look.light;
  const band = target !== shown;
  return (
    <div
      class={`needs-meter needs-meter--${kind}${compact ? ' is-compact' : ''}${low ? ' is-low' : ''}`}
      title={`${look.label}: ${shown}`}
      style={{ '--fill': fill, '--light': light }}
    >
      <PixelIcon icon={look.icon} />
      {compact ? null : <span class="needs-meter__label">{look.label}</span>}
      <div class="needs-meter__track" role="meter" aria-valuemin={0} aria-valuemax={100} aria-valuenow={shown} aria-label={look.label}>
        <div class="needs-meter__fill" style={{ width: `${shown}%` }} />
        {band ? (
          <div
            class={`needs-meter__band ${target > shown ? 'is-gain' : 'is-loss'}`}
            style={{ left: `${Math.min(shown, target)}%`, width: `${Math.abs(target - shown)}%` }}
          />
        ) : null}
      </div>
      <span class="needs-meter__value">{shown}</span>
    </div>
  );
}
