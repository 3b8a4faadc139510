// The file-type icon tables load on their own chunk: the board draws at once,
// and the file shortcuts' pictures follow when the tables are in.
import { waitFor } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { drawBoard, shortcut } from './boardFixture';
import { loadedFileIcons } from './icons';

describe('file icons before their tables are in', () => {
  it('draws the shortcut without a picture, then gives every file shortcut its icon', async () => {
    expect(loadedFileIcons()).toBeNull();
    const { container } = drawBoard({
      archivos: [shortcut('A', 0, 'Report', '/home/ana/report.pdf'), shortcut('B', 1, 'Notes', '/home/ana/notes')],
    });
    const images = () => Array.from(container.querySelectorAll('.archivos img')).map((img) => img.getAttribute('src'));
    expect(images()).toEqual([null, null]);
    // Two megabytes of module to transform and run: slow on a loaded machine.
    await waitFor(() => expect(loadedFileIcons()).not.toBeNull(), { timeout: 20000 });
    const { fileIcon } = await import('./fileIconTable');
    await waitFor(() => expect(images()).toEqual([fileIcon('/home/ana/report.pdf'), fileIcon('/home/ana/notes')]));
  });
});
