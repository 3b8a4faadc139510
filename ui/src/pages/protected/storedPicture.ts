// Pictures kept in Cloud Storage, shown in an image of the page by its id.
//
// A lookup belongs to the image element that was on the page when it
// started: it never fills an image drawn later under the same id (a newer
// dashboard), nor one that has been asked for another picture since (a newer
// path, language or list), nor one that holds a picture the user has chosen
// and not saved yet.
import { getDownloadURL, ref } from '../../cloud/facade';
import { cloudStorage } from '../../cloud/client';
import { logCloudError } from '../../utils/cloudError';

/** The latest request made for each image; only its answer may set the picture. */
const latestRequest = new WeakMap<HTMLImageElement, number>();
/** Images showing a picture that lookups must leave alone. */
const held = new WeakSet<HTMLImageElement>();
let requests = 0;

function imageById(elementId: string): HTMLImageElement | null {
  const image = document.getElementById(elementId);
  return image instanceof HTMLImageElement ? image : null;
}

/**
 * Puts the download URL of the Cloud Storage object at `path` into the image
 * with id `elementId`, once it arrives, if that image is still on the page
 * and no later request has been made for it. An empty path shows no picture.
 * A failed lookup writes one "Error" line with the error's code and message
 * and leaves the image as it was.
 */
export function showStoredPicture(path: string, elementId: string): void {
  const image = imageById(elementId);
  if (image !== null && held.has(image)) return;
  const request = ++requests;
  if (image !== null) latestRequest.set(image, request);
  if (path === '') {
    image?.removeAttribute('src');
    return;
  }
  let pending;
  try {
    pending = getDownloadURL(ref(cloudStorage(), path));
  } catch (err) {
    logCloudError(err);
    return;
  }
  pending.then(
    (address) => {
      if (image === null || !image.isConnected || held.has(image)) return;
      if (latestRequest.get(image) === request) image.src = address;
    },
    (err: unknown) => logCloudError(err),
  );
}

/**
 * Shows `source` in the image `elementId` and keeps it there, whatever
 * lookups start or complete meanwhile, until `releasePicture`; an empty
 * source shows no picture.
 */
export function holdPicture(elementId: string, source: string): void {
  const image = imageById(elementId);
  if (image === null) return;
  held.add(image);
  latestRequest.set(image, ++requests);
  if (source === '') image.removeAttribute('src');
  else image.src = source;
}

/** Lets lookups fill the image `elementId` again. */
export function releasePicture(elementId: string): void {
  const image = imageById(elementId);
  if (image !== null) held.delete(image);
}
