import { useDispatch, useSelector } from 'react-redux';
import type { AppDispatch, RootState } from './store';

export const useAppDispatch = useDispatch.withTypes<AppDispatch>();
export const useAppSelector = useSelector.withTypes<RootState>();

/** Whether a session marker is present (the marker itself never leaves the store). */
export function useSignedIn(): boolean {
  return useAppSelector((state) => state.auth.value !== undefined);
}
