// The encoding the copy carries a picture in: the host calls' own.
export { bytesToBase64 as base64OfBytes } from '../../host';
