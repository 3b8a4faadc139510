// Pictures kept in Cloud Storage, shown in an image of the page by its id.
import { getDownloadURL, ref } from '../../cloud/facade';
import { cloudStorage } from '../../cloud/client';
import { logCloudError } from '../../utils/cloudError';

/**
 * Puts the download URL of the Cloud Storage object at `path` into the image
 * with id `elementId`, once it arrives and if that image exists then. A
 * failed lookup writes one "Error" line with the error's code and message and
 * leaves the image as it was.
 */
export function showStoredPicture(path: string, elementId: string): void {
  let pending;
  try {
    pending = getDownloadURL(ref(cloudStorage(), path));
  } catch (err) {
    logCloudError(err);
    return;
  }
  pending.then(
    (address) => {
      const image = document.getElementById(elementId);
      if (image instanceof HTMLImageElement) image.src = address;
    },
    (err: unknown) => logCloudError(err),
  );
}
