// The capture page's text helpers: water amounts, durations and clock times
// as every page reads and writes them.
export {
  formatDuration,
  formatWaterShort,
  parseDuration,
  parseWaterAmount,
  parseWaterWithUnit,
  setLocaleInfo,
  type WaterConfig,
  type WaterUnit,
} from '@shared/duration';
export { formatTimeOfDay } from '@shared/time';
